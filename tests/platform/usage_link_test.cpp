// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/anchored_program.h"
#include "support/clock_hour.h"
#include "support/daemon_install.h"
#include "support/event_loop.h"
#include "support/sink_server.h"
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
    DaemonInstall install(QStringLiteral(KIVIMO_TEST_NETWORK), QStringLiteral(KIVIMO_NETWORK_INFO_PLIST));
    ASSERT_TRUE(install.ok()) << qPrintable(install.error());
    QTemporaryDir databases;

    TestDaemonProcess daemon;
    ASSERT_TRUE(daemon.start(install.daemon()));

    SinkServer sink;
    ASSERT_TRUE(sink.listen());
    ASSERT_TRUE(waitForRoomInTheClockHour(UploadToLastPullMs));
    const QString uploader = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));
    Upload upload(uploader, transferTo(sink, UploadBytes));
    ASSERT_TRUE(upload.waitUntilSent());

    // Each client is installed as the app is, beside the daemon it checks.
    const QDir data(databases.path());
    const auto pull = [&](const char *client, const QString &database, int waitMs) {
        const QString installed = install.installProgram(QString::fromLatin1(client));
        EXPECT_TRUE(install.ok()) << qPrintable(install.error());
        return runToEnd(installed,
                        {daemon.runDirectory(), install.infoPlist(), data.filePath(database), uploader,
                         QString::number(UploadBytes), QString::number(waitMs)})
            .output;
    };
    EXPECT_EQ(pull(KIVIMO_TEST_USAGE_STRANGER, QStringLiteral("stranger.sqlite"), 1500), "no usage\n");
    const QByteArray genuine = pull(KIVIMO_TEST_USAGE_CLIENT, QStringLiteral("app.sqlite"), 20000);
    EXPECT_TRUE(genuine.startsWith("usage ")) << genuine.constData();
    EXPECT_TRUE(genuine.endsWith(" events 1\n")) << genuine.constData();
}

} // namespace
