// SPDX-License-Identifier: MIT
#include "network/filter_data_provider.h"

#include "network/counter.h"
#include "platform/log.h"

FilterDataProvider::FilterDataProvider(Counter &counter, FlowSource &source)
    : m_counter(counter)
    , m_source(source)
{
}

std::optional<QString> FilterDataProvider::startFilter()
{
    // The source calls back this handler's handleNewFlow and handleReport for the flows it sees;
    // an error is logged here and also returned for the caller to act on.
    std::optional<QString> error = m_source.start(*this);
    if (error)
        qCCritical(lcNetworkExtension, "Can't apply filter settings: %s", qUtf8Printable(*error));
    return error;
}

void FilterDataProvider::stopFilter()
{
    m_source.stop();
}

void FilterDataProvider::handleNewFlow(const FilterFlow &flow)
{
    m_counter.open(flow);
}

void FilterDataProvider::handleReport(const FilterReport &report)
{
    // A report without a flow has nothing to key counts by, and events other than statistics and
    // close carry no counts to add.
    if (!report.flow)
        return;
    if (report.event != FilterReportEvent::Statistics && report.event != FilterReportEvent::FlowClosed)
        return;
    m_counter.update(*report.flow, report.bytesInboundCount, report.bytesOutboundCount,
                     report.event == FilterReportEvent::FlowClosed);
}
