// SPDX-License-Identifier: MIT
#pragma once

#include <limits>
#include <optional>

#include <QString>
#include <QtGlobal>

#include "network_daemon/counting/filter_flow.h"

// What a flow report says happened: the flow's counts so far, or its last
// counts as it closes.
enum class FilterReportEvent {
    FlowClosed = 3,
    Statistics = 4,
};

// A kernel's unsigned byte count as a report carries it.
inline qint64 reportedCount(quint64 count)
{
    return count > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(count);
}

struct FilterReport
{
    // The flow reported on, valid for the call; none in a report without one.
    const FilterFlow *flow = nullptr;
    FilterReportEvent event = FilterReportEvent::Statistics;
    // Counts over the flow's whole life.
    qint64 bytesInboundCount = 0;
    qint64 bytesOutboundCount = 0;
};

// Receives what a flow source sees, on the source's thread.
class FlowHandler
{
public:
    virtual ~FlowHandler() = default;

    virtual void handleNewFlow(const FilterFlow &flow) = 0;
    virtual void handleReport(const FilterReport &report) = 0;
};

// Sees every new flow of the machine and reports each flow's cumulative byte
// counts from time to time and once more when it closes.
class FlowSource
{
public:
    virtual ~FlowSource() = default;

    // Starts reporting to handler; the error text when the source can't run.
    virtual std::optional<QString> start(FlowHandler &handler) = 0;
    virtual void stop() = 0;
};
