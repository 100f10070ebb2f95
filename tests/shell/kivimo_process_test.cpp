// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Runs the real program against a scratch home folder and ends it the way a
// session manager does.
TEST(KivimoProcess, StartsCreatesTheDatabaseAndEndsInOrderOnSigterm)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        QTemporaryDir home;
        QProcess kivimo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        kivimo.setProcessEnvironment(env);
        kivimo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kivimo.start(QStringLiteral(KIVIMO_BINARY), {});
        ASSERT_TRUE(kivimo.waitForStarted(10000));

        const QString database = home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(database) && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(database));
        EXPECT_EQ(kivimo.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(kivimo.processId()), signal);
        ASSERT_TRUE(kivimo.waitForFinished(20000));
        EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kivimo.exitCode(), 0);
    }
}

} // namespace
