// SPDX-License-Identifier: MIT
// The app's side of the usage link as the app runs it, with the network
// watch, the checked connection and the ingestion into a real store; only
// the filter switch, the desktop and the notifications are doubles. Built
// with the app's identity, and with another team.
//   test_usage_client <socketDirectory> <networkInfoPlist> <database> <path> <minBytes> <waitMs>
// Pulls every 300 ms as if nobody were at the machine, until the store holds
// at least minBytes sent by the program at path. Prints "usage <bytes> events
// <flagged uploads>", or "no usage" when waitMs pass first.
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include "core/identity/app_identity.h"
#include "core/network/network_watch.h"
#include "core/notify/notifier.h"
#include "core/store/store.h"
#include "core/monitor/usage_ingestion.h"
#include "link/identity_note.h"
#include "platform/desktop/local_usage_connection.h"
#include "platform/clock.h"
#include "core/identity/plist_bundle.h"
#include "support/fake_extension_activation.h"
#include "support/fake_filter_manager.h"
#include "support/fake_notification_center.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"
#include "support/store_probe.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 7)
        return 64;
    const QStringList arguments = QCoreApplication::arguments();
    const QString path = arguments.at(4);
    const qint64 minBytes = arguments.at(5).toLongLong();

    FakeFilterManager filter;
    filter.saved = {true, true, QStringLiteral("Kivimo")};
    FakeExtensionActivation activation;
    LocalUsageConnector connector(arguments.at(1), 5000);
    MemoryWorkspace workspace;
    // Installed: the program lies under the prefix it was installed to.
    NetworkWatch watch({filter, activation, connector, workspace},
                       {teamIdentifier(), QCoreApplication::applicationFilePath(),
                        QCoreApplication::applicationDirPath(), arguments.at(2)});
    watch.start();
    if (watch.state() != NetworkWatch::State::On)
        return 3;

    const std::unique_ptr<Store> store = Store::open(arguments.at(3));
    PlistBundle bundle;
    AppIdentity identity(bundle, workspace);
    FakeNotificationCenter center;
    MemoryDefaults defaults;
    SystemClock clock;
    Notifier notifier(center, defaults, clock);
    UsageIngestion ingestion(store.get(), identity, notifier);

    const auto stored = [&](const char *sql) { return StoreProbe::integer(*store, QString::fromUtf8(sql), {path}); };
    const auto report = [&] {
        const qint64 bytes = stored(
            "SELECT COALESCE(SUM(u.bytes_out), 0) FROM net_usage u JOIN apps a ON a.id = u.app_id "
            "WHERE a.bundle_id = ?");
        if (bytes < minBytes)
            return false;
        const qint64 events = stored(
            "SELECT COUNT(*) FROM events e JOIN apps a ON a.id = e.app_id WHERE a.bundle_id = ? "
            "AND e.kind = 'network' AND e.flagged = 1 AND e.flag_reasons = 'big_upload' "
            "AND e.context = 'idle'");
        std::printf("usage %lld events %lld\n", static_cast<long long>(bytes), static_cast<long long>(events));
        QCoreApplication::quit();
        return true;
    };
    QTimer pulls;
    QObject::connect(&pulls, &QTimer::timeout, &app, [&] {
        watch.takeUsage([&](const std::optional<QList<NetUsage>> &records) {
            const Date now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            ingestion.ingestUsage(records, MacContext::idle, now - 60, now);
            report();
        });
    });
    pulls.start(300);
    QTimer::singleShot(arguments.at(6).toInt(), &app, [] {
        std::printf("no usage\n");
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
