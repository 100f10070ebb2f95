// SPDX-License-Identifier: MIT
#pragma once

#include "network_daemon/counting/flow_source.h"

// Runs the preferred source, or, when it can't run, says why in one line
// and runs the fallback instead.
class FallbackFlowSource final : public FlowSource
{
public:
    FallbackFlowSource(FlowSource &preferred, FlowSource &fallback);

    std::optional<QString> start(FlowHandler &handler) override;
    void stop() override;

    // The source that runs, none before start.
    FlowSource *running() const { return m_running; }

private:
    FlowSource &m_preferred;
    FlowSource &m_fallback;
    FlowSource *m_running = nullptr;
};
