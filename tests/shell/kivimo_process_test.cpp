// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "scratch_home.h"
#include "support/event_loop.h"
#include "support/private_bus.h"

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

// Two logins of one user share a home: the database allows one copy,
// whichever session bus each copy sees.
TEST(KivimoProcess, ASecondCopyOnTheSameHomeSaysSoAndQuits)
{
    PrivateBus busA;
    PrivateBus busB;
    ASSERT_TRUE(busA.isRunning() && busB.isRunning());
    struct Case
    {
        const char *name;
        QString firstBus;
        QString secondBus;
    };
    const Case cases[] = {{"no bus", {}, {}}, {"two buses", busA.address(), busB.address()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        auto environment = [&](const QString &bus) {
            QProcessEnvironment env = scratchHomeEnvironment(home);
            if (!bus.isEmpty())
                env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
            return env;
        };
        QProcess first;
        first.setProcessEnvironment(environment(c.firstBus));
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(KIVIMO_BINARY), {});
        const QString database = home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(database); }, 20000));

        QProcess second;
        second.setProcessEnvironment(environment(c.secondBus));
        second.start(QStringLiteral(KIVIMO_BINARY), {});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.readAllStandardError().contains("Kivimo already runs for this database"));
        EXPECT_EQ(first.state(), QProcess::Running);

        // Once the first is gone, the next copy runs.
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(20000));
        QProcess third;
        third.setProcessEnvironment(environment(c.secondBus));
        third.start(QStringLiteral(KIVIMO_BINARY), {});
        ASSERT_TRUE(third.waitForStarted(10000));
        // Its first log line comes after it took the database and set up its
        // signal handling; a fixed wait would end it mid-start on a busy machine.
        QByteArray thirdLog;
        ASSERT_TRUE(waitUntil(
            [&] {
                thirdLog += third.readAllStandardError();
                return thirdLog.contains("io.kivimo.Kivimo.") || third.state() != QProcess::Running;
            },
            20000));
        EXPECT_EQ(third.state(), QProcess::Running) << thirdLog.constData();
        EXPECT_FALSE(thirdLog.contains("already runs"));
        ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
        ASSERT_TRUE(third.waitForFinished(20000));
        EXPECT_EQ(third.exitCode(), 0);
    }
}

} // namespace
