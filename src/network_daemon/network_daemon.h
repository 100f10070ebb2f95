// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QTimer>

#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "network_daemon/fallback/fallback_flow_source.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/service/filter_data_provider.h"
#include "network_daemon/service/handed_over_state.h"
#include "network_daemon/service/usage_service.h"

// The network daemon's parts wired together: the Linux flow source feeds the
// counter, and the usage service hands the counts to a verified Kivimo.
class NetworkDaemon
{
public:
    // Told whether the kernel programs run, once the sources have started.
    using SourcesStarted = std::function<void(bool kernel)>;

    NetworkDaemon();

    // Takes over what the last run left, starts counting and serving; why
    // it could not, as the part that failed logged it.
    std::optional<QString> start(const SourcesStarted &sourcesStarted);
    // What the kernel counted since the last scan, then all of it for the
    // next run.
    void stop();

private:
    // The kernel names each program as it opens its first socket, so a
    // program already gone by the time its counts arrive keeps its name.
    EbpfFlowSource m_kernelSource;
    SockDiagFlowSource m_diagnosticsSource;
    FallbackFlowSource m_source;
    Counter m_counter;
    FilterDataProvider m_provider;
    HandedOverState m_handedOver;
    std::unique_ptr<UsageService> m_service;
    QTimer m_keeping;
};
