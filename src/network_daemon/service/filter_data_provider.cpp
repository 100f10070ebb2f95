// SPDX-License-Identifier: MIT
#include "network_daemon/service/filter_data_provider.h"

#include "network_daemon/counting/counter.h"
#include "platform/log.h"

FilterDataProvider::FilterDataProvider(Counter &counter, FlowSource &source, int pruneIntervalMilliseconds)
    : m_counter(counter)
    , m_source(source)
{
    m_pruneTimer.setInterval(pruneIntervalMilliseconds);
    // The timer is the connection's context, so prunes stop with it. The timer runs only between a
    // successful startFilter and stopFilter.
    QObject::connect(&m_pruneTimer, &QTimer::timeout, &m_pruneTimer, [this] { m_counter.prune(); });
}

std::optional<QString> FilterDataProvider::startFilter()
{
    std::optional<QString> error = m_source.start(*this);
    if (error)
        qCCritical(lcNetworkExtension, "Can't apply filter settings: %s", qUtf8Printable(*error));
    else
        m_pruneTimer.start();
    return error;
}

void FilterDataProvider::stopFilter()
{
    m_pruneTimer.stop();
    m_source.stop();
}

void FilterDataProvider::handleNewFlow(const FilterFlow &flow)
{
    m_counter.open(flow);
}

void FilterDataProvider::handleReport(const FilterReport &report)
{
    // A report that carries no flow has nothing to count against and is dropped.
    if (!report.flow)
        return;
    // The closed event is passed as a flag, so the counter can finish that flow along with its
    // last byte counts.
    m_counter.update(*report.flow, report.bytesInboundCount, report.bytesOutboundCount,
                     report.event == FilterReportEvent::FlowClosed);
}
