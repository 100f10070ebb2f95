// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/anchored_program.h"
#include "support/clock_hour.h"
#include "support/event_loop.h"
#include "support/test_daemon_process.h"

namespace {

constexpr qint64 UploadBytes = 120'000'000;

// The longest the test lets pass from the start of the upload to the app's
// last pull: the waits below, with time to copy the clients.
constexpr int UploadToLastPullMs = 30'000 + 1'500 + 20'000 + 15'000;

// The real daemon, signed by the test team and installed in a root-owned
// tree, counts a program's real upload on loopback; the app of its team
// pulls it into a store and flags it, an app of another team gets nothing.
TEST(UsageLink, AnInstalledDaemonHandsARealUploadToTheAppOfItsTeamOnly)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "the daemon counts every program's sockets only as root, and checks its peers";
    ensureCoreApplication();
    QTemporaryDir root;
    QTemporaryDir databases;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("lib/kivimo")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("share/kivimo/network")));
    const QString daemonPath = root.filePath(QStringLiteral("lib/kivimo/kivimo-network"));
    const QString infoPlist = root.filePath(QStringLiteral("share/kivimo/network/Info.plist"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_TEST_NETWORK), daemonPath));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_NETWORK_INFO_PLIST), infoPlist));

    TestDaemonProcess daemon;
    ASSERT_TRUE(daemon.start(daemonPath));

    // The uploader sends to us; what arrives is thrown away.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *peer = server.nextPendingConnection())
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->readAll(); });
    });
    ASSERT_TRUE(waitForRoomInTheClockHour(UploadToLastPullMs));
    const QString uploader = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));
    QProcess upload;
    upload.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    upload.start(uploader,
                 {QStringLiteral("transfer"), QString::number(server.serverPort()), QString::number(UploadBytes),
                  QStringLiteral("0")});
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] { return (said += upload.readAllStandardOutput()).contains("done"); }, 30000));

    // Each client is installed as the app is, beside the daemon it checks.
    const QDir data(databases.path());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const auto pull = [&](const char *client, const QString &database, int waitMs) {
        const QString installed =
            root.filePath(QStringLiteral("bin/") + QFileInfo(QString::fromLatin1(client)).fileName());
        QFile::copy(QString::fromLatin1(client), installed);
        ::chmod(QFile::encodeName(installed).constData(), 0755);
        return runToEnd(installed,
                        {daemon.runDirectory(), infoPlist, data.filePath(database), uploader,
                         QString::number(UploadBytes), QString::number(waitMs)})
            .output;
    };
    EXPECT_EQ(pull(KIVIMO_TEST_USAGE_STRANGER, QStringLiteral("stranger.sqlite"), 1500), "no usage\n");
    const QByteArray genuine = pull(KIVIMO_TEST_USAGE_CLIENT, QStringLiteral("app.sqlite"), 20000);
    EXPECT_TRUE(genuine.startsWith("usage ")) << genuine.constData();
    EXPECT_TRUE(genuine.endsWith(" events 1\n")) << genuine.constData();

    upload.closeWriteChannel();
    upload.waitForFinished(10000);
}

} // namespace
