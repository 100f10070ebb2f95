// SPDX-License-Identifier: MIT
// The composition root of the network daemon: the Linux flow source feeds the
// counter, and the usage service hands the counts to a verified Kivimo.
#include <csignal>

#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include "link/identity_note.h"
#include "network_daemon/process/capability_drop.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/process/descriptor_limit.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "network_daemon/fallback/fallback_flow_source.h"
#include "network_daemon/service/filter_data_provider.h"
#include "network_daemon/service/handed_over_state.h"
#include "network_daemon/process/login_defs.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/service/usage_service.h"
#include "platform/posix/termination_signals.h"

int main(int argc, char *argv[])
{
    // Qt's own event loop serves sockets and timers alike; GLib's would
    // only add to the daemon's memory (a quarter of a megabyte).
    qputenv("QT_NO_GLIB", "1");
    // Listing the kernel's sockets takes a megabyte now and then: such
    // blocks go back to the system when freed, rather than staying in the
    // heap (glibc would otherwise raise this threshold after the first).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QCoreApplication app(argc, argv);
    // Debug lines (a flow without a known program) come often; like the
    // system log, keep them unless asked for (QT_LOGGING_RULES still rules).
    QLoggingCategory::setFilterRules(QStringLiteral("io.kivimo.Kivimo.*.debug=false"));
    // A client that hangs up mid-reply must not end the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    // Each peer and each /proc lookup costs a descriptor; the default soft
    // limit is far below what the service manager grants (it said why if not).
    raiseDescriptorLimit();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    // The kernel names each program as it opens its first socket, so a
    // program already gone by the time its counts arrive keeps its name.
    EbpfFlowSource kernelSource;
    SockDiagFlowSource diagnosticsSource;
    FallbackFlowSource source(kernelSource, diagnosticsSource);
    const Counter::PathLookup pathLookup = [&kernelSource](quint32 pid, quint32 version, int &error) {
        return kernelSource.programPath(pid, version, error);
    };
    Counter counter(Counter::systemClock, QTimeZone::systemTimeZone(), pathLookup, readFirstRegularUid());
    FilterDataProvider provider(counter, source);
    // The counts the last run left untaken, and where its open sockets
    // stood, before anything is counted.
    QString stateDirectory = qEnvironmentVariable("KIVIMO_STATE_DIR");
    if (stateDirectory.isEmpty())
        stateDirectory = QString::fromLatin1(HandedOverState::DefaultDirectory);
    HandedOverState handedOver(counter, kernelSource, stateDirectory);
    handedOver.restore();
    if (provider.startFilter())
        return 1;
    // Programs attached, maps, ring and sockets open: what is left to do is
    // reading them and /proc, which asks for far fewer rights.
    dropCapabilitiesAfterStart(source.running() == &kernelSource);

    const std::optional<Identity> identity = readIdentityNote(QStringLiteral("/proc/self/exe"));
    const QString bundleIdentifier = identity ? identity->identifier : QString();
    QString socketDirectory = qEnvironmentVariable("KIVIMO_RUN_DIR");
    if (socketDirectory.isEmpty())
        socketDirectory = QString::fromLatin1(UsageService::DefaultSocketDirectory);
    UsageService service(counter, teamIdentifier(), bundleIdentifier, socketDirectory);
    // The install layout: <root>/lib/kivimo/kivimo-network and <root>/share/kivimo/.
    const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
    service.start(root.filePath(QStringLiteral("share/kivimo/network/Info.plist")));
    // A daemon without its socket serves nobody; ending lets the service
    // manager see the failure and start it again (start said why).
    if (!service.isListening()) {
        provider.stopFilter();
        return 1;
    }

    // What a take handed over must not come back after a kill: written at
    // once. A take that handed nothing over (a peer asking again and again)
    // writes nothing, and new counts to take come at most once a scan.
    QObject::connect(&service, &UsageService::taken, &app, [&handedOver] { handedOver.saveIfTaken(); });
    QTimer keeping;
    QObject::connect(&keeping, &QTimer::timeout, &app, [&handedOver] { handedOver.saveIfChanged(); });
    keeping.start(EbpfFlowSource::DefaultScanIntervalMilliseconds);

    const int status = QCoreApplication::exec();
    // What the kernel counted since the last scan, then all of it for the
    // next run.
    if (source.running() == &kernelSource)
        kernelSource.poll();
    else if (source.running() == &diagnosticsSource)
        diagnosticsSource.poll();
    provider.stopFilter();
    handedOver.save();
    return status;
}
