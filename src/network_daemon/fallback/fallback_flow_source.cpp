// SPDX-License-Identifier: MIT
#include "network_daemon/fallback/fallback_flow_source.h"

#include "platform/log.h"

FallbackFlowSource::FallbackFlowSource(FlowSource &preferred, FlowSource &fallback)
    : m_preferred(preferred)
    , m_fallback(fallback)
{
}

// Any earlier source is stopped first. On refusal the reason is logged and the fallback started;
// if that fails too, m_running stays null and the fallback's error is returned.
std::optional<QString> FallbackFlowSource::start(FlowHandler &handler)
{
    stop();
    const std::optional<QString> refused = m_preferred.start(handler);
    if (!refused) {
        m_running = &m_preferred;
        return std::nullopt;
    }
    qCWarning(
        lcNetworkExtension,
        "Counting through socket diagnostics, without UDP or short-lived programs: the eBPF flow source can't run: %s",
        qUtf8Printable(*refused));
    std::optional<QString> error = m_fallback.start(handler);
    if (!error)
        m_running = &m_fallback;
    return error;
}

void FallbackFlowSource::stop()
{
    // Only the source that actually started is stopped; afterwards running() is null until the
    // next successful start.
    if (m_running)
        m_running->stop();
    m_running = nullptr;
}
