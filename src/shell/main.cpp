// SPDX-License-Identifier: MIT
// The composition root of the tray app: picks the Linux implementations of the
// platform seams and hands them to the app.
#include <memory>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

#include "core/network/network_watch.h"
#include "core/monitor/sensor_monitor.h"
#include "core/text/calendar.h"
#include "link/identity_note.h"
#include "platform/clock.h"
#include "platform/desktop/desktop_entry_workspace.h"
#include "platform/desktop/file_chooser_save_panel.h"
#include "platform/desktop/freedesktop_notifications.h"
#include "platform/desktop/linux_sensing.h"
#include "platform/desktop/local_usage_connection.h"
#include "platform/desktop/log_stream_program.h"
#include "core/identity/plist_bundle.h"
#include "platform/desktop/process_line_stream.h"
#include "platform/desktop/settings_defaults.h"
#include "platform/desktop/system_user_groups.h"
#include "platform/desktop/systemd_extension_activation.h"
#include "platform/desktop/systemd_filter_manager.h"
#include "platform/posix/termination_signals.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "platform/freed_memory.h"
#include "platform/install_location.h"
#include "shell/app/app_platform.h"
#include "shell/app/kivimo_app.h"

// Links in the statically built QML modules so that their imports resolve at run time; each window
// scene is made from a text that imports its module by name, so a module left out here makes that
// window fail to be created.
Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_ShellAppPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_MenuPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelineWindowPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelinePanelsPlugin)

namespace {

// Members are built in the order they are declared, and several are built from earlier ones:
// m_sensing from m_clock, m_activation from m_daemonProgram. Moving a member above the one it is
// built from would hand it an unconstructed object.
class LinuxAppPlatform final : public AppPlatform
{
public:
    Defaults &defaults() override { return m_defaults; }
    Clock &clock() override { return m_clock; }

    NotificationCenter &notifications() override { return m_notifications; }
    SavePanel &savePanel() override { return m_savePanel; }
    // m_network is null until makeMonitor has run, so the services handed out before then carry no
    // network watch. The last field tells whether the running binary lies under the install
    // prefix.
    WatchServices watchServices() override
    {
        return WatchServices{
            m_notifications, m_loginItem, m_workspace, m_network,
            isUnderPrefix(QCoreApplication::applicationFilePath(), QStringLiteral(KIVIMO_INSTALL_PREFIX))};
    }
    // Resolved from the binary's own directory, one level up: <root>/bin/kivimo reads
    // <root>/share/kivimo/Info.plist.
    QString infoPlistPath() override
    {
        return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
            .filePath(QStringLiteral("share/kivimo/Info.plist"));
    }

    // Each call replaces m_connector, so a connector from an earlier call is destroyed when the
    // next monitor is made.
    std::unique_ptr<SensorMonitor> makeMonitor(Store *store) override
    {
        // The install layout: <root>/bin/kivimo, <root>/lib/kivimo/, <root>/share/kivimo/.
        const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        // KIVIMO_RUN_DIR, when set and not empty, chooses the socket directory; otherwise the
        // connector's default is used.
        QString runDirectory = qEnvironmentVariable("KIVIMO_RUN_DIR");
        if (runDirectory.isEmpty())
            runDirectory = QString::fromLatin1(LocalUsageConnector::DefaultSocketDirectory);
        // The daemon this app activates is the one it checks its socket against.
        m_connector = std::make_unique<LocalUsageConnector>(runDirectory, LocalUsageConnection::DefaultReplyTimeoutMs,
                                                            m_daemonProgram);
        // The network watch gets its own Info.plist under share/kivimo/network, beside the app's,
        // and the install prefix fixed at build time.
        auto network = std::make_unique<NetworkWatch>(
            NetworkWatch::Services{m_filter, m_activation, *m_connector, m_workspace},
            NetworkWatch::Setup{teamIdentifier(), QCoreApplication::applicationFilePath(),
                                QStringLiteral(KIVIMO_INSTALL_PREFIX),
                                root.filePath(QStringLiteral("share/kivimo/network/Info.plist"))});

        MonitorOptions options;
        options.logProgram = logStreamProgram(QCoreApplication::applicationDirPath());
        // The raw pointer is taken before the unique_ptr is moved into the monitor, which empties
        // it; the monitor then owns the watch.
        m_network = network.get();
        return std::make_unique<SensorMonitor>(store, std::move(network),
                                               MonitorPlatform{m_defaults, m_clock, *m_sensing.audioInput,
                                                               *m_sensing.cameraInput, *m_sensing.idleClock,
                                                               *m_sensing.sessionEvents, m_notifications, m_bundles,
                                                               m_workspace, m_groups, m_streams, Calendar::current()},
                                               options);
    }

private:
    SettingsDefaults m_defaults;
    SystemClock m_clock;
    LinuxSensing m_sensing = LinuxSensing::make(m_clock);
    FreedesktopNotifications m_notifications;
    FileChooserSavePanel m_savePanel;
    PlistBundle m_bundles;
    DesktopEntryWorkspace m_workspace;
    SystemUserGroups m_groups;
    ProcessLineStreams m_streams;
    SystemdFilterManager m_filter;
    // The daemon sits at <root>/lib/kivimo/kivimo-network and must stay declared before
    // m_activation and read by the connector, so that the program activated is the one whose
    // socket is checked.
    QString m_daemonProgram = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                                  .filePath(QStringLiteral("lib/kivimo/kivimo-network"));
    SystemdExtensionActivation m_activation{m_daemonProgram};
    std::unique_ptr<LocalUsageConnector> m_connector;
    // Owned by the monitor, which outlives every view.
    NetworkWatch *m_network = nullptr;
    // Points at the install prefix's binary, not at the running one, so a copy run from elsewhere
    // still registers the installed app for autostart.
    XdgAutostartLoginItem m_loginItem{QStringLiteral(KIVIMO_INSTALL_PREFIX "/bin/kivimo")};
};

} // namespace

int main(int argc, char *argv[])
{
    // Done before the application object is made, ahead of the app's own allocations.
    giveBackFreedMemoryAsFreed();
    // A Wayland client may neither place its windows nor learn where the
    // tray icon is; through XWayland the popover opens by the icon and the
    // windows open centred. A platform the user names is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    KivimoApp::prepareApplication();

    // Taken before the bus, whose connection may take a while: a stop asked
    // for meanwhile still ends the app in order.
    TerminationSignals termination;
    // The platform is passed as a factory, so KivimoApp chooses when the Linux implementations are
    // built.
    KivimoApp kivimo(QDBusConnection::sessionBus(), []() { return std::make_unique<LinuxAppPlatform>(); });
    // Connected before launch, so a stop that arrives while the app launches still reaches quit.
    QObject::connect(&termination, &TerminationSignals::received, &kivimo, &KivimoApp::quit);
    kivimo.launch();
    return QApplication::exec();
}
