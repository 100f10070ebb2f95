// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>
#include <QTimer>

#include "network_daemon/counting/flow_source.h"

class Counter;

// A filter that never filters: it lets every flow through and hands each
// statistics and closed report to the counter. While it runs, it has the
// counter drop what is too old to keep, whether or not anyone takes counts.
class FilterDataProvider final : public FlowHandler
{
public:
    FilterDataProvider(Counter &counter, FlowSource &source, int pruneIntervalMilliseconds = DefaultPruneInterval);

    // The error when the source could not be started.
    std::optional<QString> startFilter();
    void stopFilter();

    void handleNewFlow(const FilterFlow &flow) override;
    void handleReport(const FilterReport &report) override;

private:
    static constexpr int DefaultPruneInterval = 60'000;

    Counter &m_counter;
    FlowSource &m_source;
    QTimer m_pruneTimer;
};
