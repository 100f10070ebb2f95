// SPDX-License-Identifier: MIT
// The network daemon's process: its set-up, then the daemon's parts wired
// together in NetworkDaemon.
#include <csignal>

#include <malloc.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include "network_daemon/network_daemon.h"
#include "network_daemon/process/capability_drop.h"
#include "network_daemon/process/descriptor_limit.h"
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

    NetworkDaemon daemon;
    // Programs attached, maps, ring and sockets open: what is left to do is
    // reading them and /proc, which asks for far fewer rights.
    const auto dropRights = [](bool kernel) { dropCapabilitiesAfterStart(kernel); };
    // The part that failed logged why; ending lets the service manager see
    // the failure and start the daemon again.
    if (daemon.start(dropRights))
        return 1;

    const int status = QCoreApplication::exec();
    daemon.stop();
    return status;
}
