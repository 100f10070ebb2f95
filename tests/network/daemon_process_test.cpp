// SPDX-License-Identifier: MIT
#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "link/identity_note.h"
#include "support/anchored_program.h"
#include "support/test_daemon_process.h"

namespace {

// The daemon as built here: its identity says who it is, and without a team
// (an unsigned build) it serves nobody, yet runs and ends in order.
TEST(DaemonProcess, ListensFromItsInfoPlistAndEndsOnSigterm)
{
    const std::optional<Identity> identity = readIdentityNote(QStringLiteral(KIVIMO_NETWORK_BINARY));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, QStringLiteral("io.kivimo.Kivimo.network"));

    TestDaemonProcess daemon;
    ASSERT_TRUE(daemon.start(QStringLiteral(KIVIMO_NETWORK_BINARY)));

    const ProgramResult app =
        runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), daemon.socketPath()});
    if (identity->team.isEmpty()) {
        EXPECT_EQ(app.output, "refused\n");
    }

    ::kill(pid_t(daemon.process().processId()), SIGTERM);
    ASSERT_TRUE(daemon.process().waitForFinished(10000));
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);
}

// A daemon that cannot listen serves nobody: it says so once and ends in an
// error, so that a service manager starts it again.
TEST(DaemonProcess, EndsInAnErrorWhenItCannotListen)
{
    QTemporaryDir run;
    // A regular file where the socket's folder should be: no folder, no socket.
    const QString blocker = run.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), blocker + QStringLiteral("/run"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral(KIVIMO_NETWORK_BINARY), {});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return daemon.state() == QProcess::NotRunning; }, 10'000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(daemon.exitCode(), 0);

    const QList<QByteArray> lines = daemon.readAllStandardError().split('\n');
    const auto said = std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.startsWith("io.kivimo.Kivimo.network-extension: Can't listen on ");
    });
    EXPECT_EQ(said, 1) << lines.join('|').toStdString();
}

} // namespace
