// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "event_loop.h"
#include "link/identity_note.h"
#include "support/anchored_program.h"

namespace {

// The daemon as built here: its identity says who it is, and without a team
// (an unsigned build) it serves nobody, yet runs and ends in order.
TEST(DaemonProcess, ListensFromItsInfoPlistAndEndsOnSigterm)
{
    const std::optional<Identity> identity = readIdentityNote(QStringLiteral(KIVIMO_NETWORK_BINARY));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, QStringLiteral("io.kivimo.Kivimo.network"));

    QTemporaryDir run;
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVIMO_RUN_DIR"), run.path());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    daemon.start(QStringLiteral(KIVIMO_NETWORK_BINARY), {});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    const QString socket = run.filePath(QStringLiteral("io.kivimo.Kivimo.network.sock"));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket) || daemon.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(QFile::exists(socket));

    const HelperResult app = runHelper(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), socket});
    if (identity->team.isEmpty()) {
        EXPECT_EQ(app.output, "refused\n");
    }

    ::kill(pid_t(daemon.processId()), SIGTERM);
    ASSERT_TRUE(daemon.waitForFinished(10000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
}

} // namespace
