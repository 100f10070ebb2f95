// SPDX-License-Identifier: MIT
// Takes usage once, as the app does, from the daemon whose socket lies in
// the given directory; built with the app's identity.
//   test_usage_client <socketDirectory> <team>
// Prints "records <n>" or "none".
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "link/net_usage.h"
#include "link/requirement.h"
#include "platform/linux/local_usage_connection.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 64;
    LocalUsageConnector connector(QString::fromLocal8Bit(argv[1]), 5000);
    const std::unique_ptr<UsageConnection> connection = connector.connectToService(
        QStringLiteral("io.kivimo.Kivimo.network"),
        requirementText(QStringLiteral("io.kivimo.Kivimo.network"), QString::fromLocal8Bit(argv[2])));
    if (!connection)
        return 1;
    connection->takeUsage(
        [](const QByteArray &data) {
            const std::optional<QList<NetUsage>> records = decodeUsage(data);
            if (records)
                std::printf("records %lld\n", static_cast<long long>(records->size()));
            else
                std::printf("none\n");
            QCoreApplication::quit();
        },
        [] {
            std::printf("none\n");
            QCoreApplication::quit();
        });
    return QCoreApplication::exec();
}
