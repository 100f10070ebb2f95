// SPDX-License-Identifier: MIT
// The composition root of the tray app: picks the Linux implementations of the
// platform seams and wires them into the core.
#include <memory>

#include <QCoreApplication>
#include <QDir>

#include "core/network/network_watch.h"
#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "core/text/calendar.h"
#include "link/identity_note.h"
#include "platform/clock.h"
#include "platform/linux/desktop_entry_workspace.h"
#include "platform/linux/freedesktop_notifications.h"
#include "platform/linux/linux_sensing.h"
#include "platform/linux/local_usage_connection.h"
#include "platform/linux/log_stream_program.h"
#include "platform/linux/plist_bundle.h"
#include "platform/linux/process_line_stream.h"
#include "platform/linux/settings_defaults.h"
#include "platform/linux/system_user_groups.h"
#include "platform/linux/systemd_extension_activation.h"
#include "platform/linux/systemd_filter_manager.h"
#include "platform/linux/termination_signals.h"
#include "platform/log.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kivimo"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivimo"));

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    SettingsDefaults defaults;
    // Without a store the app still runs; nothing is then recorded.
    const std::unique_ptr<Store> store = Store::open(Store::location());

    SystemClock clock;
    const LinuxSensing sensing = LinuxSensing::make(clock);
    FreedesktopNotifications notifications;
    PlistBundle bundles;
    DesktopEntryWorkspace workspace;
    SystemUserGroups groups;
    ProcessLineStreams streams;

    // The install layout: <root>/bin/kivimo, <root>/lib/kivimo/, <root>/share/kivimo/.
    const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    SystemdFilterManager filter;
    const QString daemonProgram = root.filePath(QStringLiteral("lib/kivimo/kivimo-network"));
    SystemdExtensionActivation activation(daemonProgram);
    QString runDirectory = qEnvironmentVariable("KIVIMO_RUN_DIR");
    if (runDirectory.isEmpty())
        runDirectory = QString::fromLatin1(LocalUsageConnector::DefaultSocketDirectory);
    // The daemon this app activates is the one it checks its socket against.
    LocalUsageConnector connector(runDirectory, LocalUsageConnection::DefaultReplyTimeoutMs, daemonProgram);
    auto network = std::make_unique<NetworkWatch>(
        NetworkWatch::Services{filter, activation, connector, workspace},
        NetworkWatch::Setup{teamIdentifier(), QCoreApplication::applicationFilePath(),
                            QStringLiteral(KIVIMO_INSTALL_PREFIX),
                            root.filePath(QStringLiteral("share/kivimo/network/Info.plist"))});

    MonitorOptions options;
    options.logProgram = logStreamProgram(QCoreApplication::applicationDirPath());
    SensorMonitor monitor(store.get(), std::move(network),
                          MonitorPlatform{defaults, clock, *sensing.audioInput, *sensing.cameraInput, *sensing.idleClock,
                                          *sensing.sessionEvents, notifications, bundles, workspace, groups, streams,
                                          Calendar::system()},
                          options);
    monitor.start();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &monitor, &SensorMonitor::stop);

    return QCoreApplication::exec();
}
