// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "scratch_home.h"

namespace {

// The real program runs its monitor headless: it stamps the install date at
// start and ends in order, leaving no row open.
TEST(KivimoMonitor, RunsTheMonitorHeadlessAndStopsItOnSigterm)
{
    QTemporaryDir home;
    QProcess kivimo;
    QProcessEnvironment env = scratchHomeEnvironment(home);
    // No sound server lives in an empty runtime folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    kivimo.setProcessEnvironment(env);
    kivimo.setProcessChannelMode(QProcess::MergedChannels);
    kivimo.start(QStringLiteral(KIVIMO_BINARY), {});
    ASSERT_TRUE(kivimo.waitForStarted(10000));

    const QString config = home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf"));
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(config) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(config));
    // The real services are asked, and one that is not there is said once.
    QString output;
    while (!output.contains(QStringLiteral("Sound server unreachable")) && !deadline.hasExpired()) {
        kivimo.waitForReadyRead(100);
        output += QString::fromUtf8(kivimo.readAll());
    }
    EXPECT_TRUE(output.contains(QStringLiteral("Sound server unreachable"))) << output.toStdString();

    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    ASSERT_TRUE(kivimo.waitForFinished(20000));
    EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivimo.exitCode(), 0);
    output += QString::fromUtf8(kivimo.readAll());
    EXPECT_EQ(output.count(QStringLiteral("Sound server unreachable")), 1) << output.toStdString();

    QSettings settings(config, QSettings::IniFormat);
    EXPECT_GT(settings.value(QStringLiteral("installedAt")).toDouble(), 1.7e9);
}

} // namespace
