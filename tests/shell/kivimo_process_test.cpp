// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "scratch_home.h"
#include "support/event_loop.h"

namespace {

// Runs the real program against a scratch home folder and ends it the way a
// session manager does.
TEST(KivimoProcess, StartsCreatesTheDatabaseAndEndsInOrderOnSigterm)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        QTemporaryDir home;
        QProcess kivimo;
        kivimo.setProcessEnvironment(scratchHomeEnvironment(home));
        kivimo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kivimo.start(QStringLiteral(KIVIMO_BINARY), {});
        ASSERT_TRUE(kivimo.waitForStarted(10000));

        const QString database = home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(database); }, 20000));
        EXPECT_EQ(kivimo.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(kivimo.processId()), signal);
        ASSERT_TRUE(kivimo.waitForFinished(20000));
        EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kivimo.exitCode(), 0);
    }
}

} // namespace
