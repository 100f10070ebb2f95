// SPDX-License-Identifier: MIT
// The composition root of the tray app: picks the Linux implementations of the
// platform seams and wires them into the core.
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include "core/app_identity.h"
#include "core/network_watch.h"
#include "core/notifier.h"
#include "core/store.h"
#include "core/usage_ingestion.h"
#include "link/identity_note.h"
#include "platform/linux/desktop_entry_workspace.h"
#include "platform/linux/freedesktop_notifications.h"
#include "platform/linux/local_usage_connection.h"
#include "platform/linux/plist_bundle.h"
#include "platform/linux/settings_defaults.h"
#include "platform/linux/systemd_extension_activation.h"
#include "platform/linux/systemd_filter_manager.h"
#include "platform/linux/termination_signals.h"
#include "platform/log.h"

namespace {

constexpr std::chrono::seconds UsagePullInterval{30};
// The daemon forgets what it hands over, so the last answer is waited for.
constexpr std::chrono::seconds FinalPullWait{2};

} // namespace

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

    DesktopEntryWorkspace workspace;
    PlistBundle bundle;
    AppIdentity identity(bundle, workspace);
    FreedesktopNotifications notificationCenter;
    Notifier notifier(notificationCenter, defaults);

    // The install layout: <root>/bin/kivimo, <root>/lib/kivimo/, <root>/share/kivimo/.
    const QDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    SystemdFilterManager filter;
    SystemdExtensionActivation activation(root.filePath(QStringLiteral("lib/kivimo/kivimo-network")));
    QString runDirectory = qEnvironmentVariable("KIVIMO_RUN_DIR");
    if (runDirectory.isEmpty())
        runDirectory = QString::fromLatin1(LocalUsageConnector::DefaultSocketDirectory);
    LocalUsageConnector connector(runDirectory);
    NetworkWatch watch({filter, activation, connector, workspace},
                       {teamIdentifier(), QCoreApplication::applicationFilePath(),
                        QStringLiteral(KIVIMO_INSTALL_PREFIX),
                        root.filePath(QStringLiteral("share/kivimo/network/Info.plist"))});
    watch.start();

    // Until the sensor monitor owns the pulls and knows when the user is
    // away, every pull is judged as made while the user is at the machine.
    UsageIngestion ingestion(store.get(), identity, notifier);
    const auto pullUsage = [&] {
        watch.takeUsage([&](const std::optional<QList<NetUsage>> &records) {
            const Date now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            ingestion.ingestUsage(records, MacContext::active, now, now);
        });
    };
    QTimer pullTimer;
    pullTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&pullTimer, &QTimer::timeout, &app, pullUsage);
    pullTimer.start(UsagePullInterval);
    pullUsage();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] {
        pullTimer.stop();
        pullUsage();
        watch.waitForAnswers(FinalPullWait);
    });

    return QCoreApplication::exec();
}
