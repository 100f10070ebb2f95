// SPDX-License-Identifier: MIT
#include "network_daemon/counting/flow_book.h"

#include <QList>

// Closes flows of the book: endScan closes and remembers those missed too long, close ends one
// open flow on demand without remembering it, and closedFlow finds what was remembered.
void FlowBook::endScan(FlowHandler &handler)
{
    // Cookies are gathered first so that m_open is not changed while being iterated.
    QList<quint64> missing;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        // With MissedScansBeforeClosed at 2, a flow last seen in scan 5 is closed at the end of
        // scan 7.
        if (m_scan - it->lastSeenScan >= MissedScansBeforeClosed)
            missing.append(it.key());
    }
    for (const quint64 cookie : missing) {
        const Open open = m_open.take(cookie);
        handler.handleReport(
            FilterReport{&open.flow, FilterReportEvent::FlowClosed, open.counts.bytesIn, open.counts.bytesOut});
        remember(cookie, open.flow);
    }
    // A flow remembered in scan 5 is forgotten at the end of scan 16, since 16 - 5 exceeds
    // ClosedMemoryScans.
    m_closed.removeIf([this](const auto &entry) { return m_scan - entry.value().scan > ClosedMemoryScans; });
}

std::optional<FilterFlow> FlowBook::close(FlowHandler &handler, quint64 cookie, std::optional<Counts> final)
{
    const auto open = m_open.constFind(cookie);
    if (open == m_open.constEnd())
        return std::nullopt;
    // A final reading smaller than the kept counts never lowers them.
    const Counts counts = final ? larger(open->counts, *final) : open->counts;
    handler.handleReport(FilterReport{&open->flow, FilterReportEvent::FlowClosed, counts.bytesIn, counts.bytesOut});
    FilterFlow flow = open->flow;
    m_open.erase(open);
    return flow;
}

void FlowBook::remember(quint64 cookie, FilterFlow flow)
{
    m_closed.insert(cookie, Closed{std::move(flow), m_scan});
}

const FilterFlow *FlowBook::closedFlow(quint64 cookie) const
{
    const auto closed = m_closed.constFind(cookie);
    return closed != m_closed.constEnd() ? &closed->flow : nullptr;
}
