// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QString>

#include "network/flow_source.h"

class Counter;

// A filter that never filters: it lets every flow through and hands each
// statistics and closed report to the counter.
class FilterDataProvider final : public FlowHandler
{
public:
    FilterDataProvider(Counter &counter, FlowSource &source);

    // The error when the source could not be started.
    std::optional<QString> startFilter();
    void stopFilter();

    void handleNewFlow(const FilterFlow &flow) override;
    void handleReport(const FilterReport &report) override;

private:
    Counter &m_counter;
    FlowSource &m_source;
};
