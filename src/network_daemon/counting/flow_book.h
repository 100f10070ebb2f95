// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QtGlobal>

#include "network_daemon/counting/flow_source.h"

// What a flow source keeps of the flows it reports, by socket cookie, scan
// after scan: a cookie seen for the first time is a new flow; a flow's counts
// only grow, a smaller reading keeping the larger; a flow missed in
// MissedScansBeforeClosed scans in a row is closed; a closed flow is
// remembered for ClosedMemoryScans scans.
class FlowBook
{
public:
    // A socket missing from the scans without a closing report is taken as
    // closed after this many.
    static constexpr quint64 MissedScansBeforeClosed = 2;
    static constexpr quint64 ClosedMemoryScans = 10;

    struct Counts
    {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };

    void beginScan() { ++m_scan; }
    quint64 scan() const { return m_scan; }

    // Reports the counts of cookie seen in this scan; when no flow of cookie
    // is open, first a new one: the flow it had when it closed lately, else
    // makeFlow().
    template<typename MakeFlow>
    void seen(FlowHandler &handler, quint64 cookie, Counts counts, MakeFlow makeFlow)
    {
        auto open = m_open.find(cookie);
        if (open == m_open.end()) {
            const auto closed = m_closed.constFind(cookie);
            open = m_open.insert(cookie, Open{closed != m_closed.constEnd() ? closed->flow : makeFlow()});
            handler.handleNewFlow(open->flow);
        }
        open->lastSeenScan = m_scan;
        open->counts = larger(open->counts, counts);
        handler.handleReport(
            FilterReport{&open->flow, FilterReportEvent::Statistics, open->counts.bytesIn, open->counts.bytesOut});
    }

    // Reports the flows missed too long as closed and remembers them; forgets
    // the flows closed longer ago than the memory lasts.
    void endScan(FlowHandler &handler);

    // Reports the open flow of cookie closed, with the larger of its counts
    // and final's, and gives it; nothing when no flow of cookie is open.
    std::optional<FilterFlow> close(FlowHandler &handler, quint64 cookie, std::optional<Counts> final);
    // Remembers cookie as closed in this scan, with its flow.
    void remember(quint64 cookie, FilterFlow flow);

    bool contains(quint64 cookie) const { return m_open.contains(cookie); }
    bool isClosed(quint64 cookie) const { return m_closed.contains(cookie); }
    // The flow cookie had when it closed lately; null when not remembered.
    const FilterFlow *closedFlow(quint64 cookie) const;
    qsizetype size() const { return m_open.size(); }

private:
    struct Open
    {
        FilterFlow flow;
        Counts counts = {};
        quint64 lastSeenScan = 0;
    };
    struct Closed
    {
        FilterFlow flow;
        quint64 scan = 0;
    };

    static Counts larger(Counts a, Counts b) { return {qMax(a.bytesIn, b.bytesIn), qMax(a.bytesOut, b.bytesOut)}; }

    quint64 m_scan = 0;
    QHash<quint64, Open> m_open;
    QHash<quint64, Closed> m_closed;
};
