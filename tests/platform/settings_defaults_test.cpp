// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/settings_defaults.h"
#include "support/log_capture.h"

namespace {

TEST(SettingsDefaults, ReadsTypedValuesBackFromTheIniFileAndMissingKeysAsZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kivimo.conf"));
    {
        // The block ends the first SettingsDefaults before the file is edited and read again by a
        // second one.
        SettingsDefaults defaults(path);
        defaults.setValue(QStringLiteral("keepDays"), 365);
        defaults.setValue(QStringLiteral("hushedUntil"), 1'700'000'000.5);
        defaults.setValue(QStringLiteral("onboarded"), true);
    }
    // A hand-edited file holds texts; they read the same way.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // This adds a group with a text value that is not a number, to check how hand-written
        // values read.
        f.write("[General]\nbroken=yes please\n");
    }
    SettingsDefaults defaults(path);
    EXPECT_EQ(defaults.integer(QStringLiteral("keepDays")), 365);
    EXPECT_DOUBLE_EQ(defaults.real(QStringLiteral("hushedUntil")), 1'700'000'000.5);
    EXPECT_TRUE(defaults.boolean(QStringLiteral("onboarded")));
    // Text that is not a number reads as 0 rather than failing.
    EXPECT_EQ(defaults.integer(QStringLiteral("broken")), 0);
    // Keys that were never written read as 0, 0.0 or false.
    EXPECT_EQ(defaults.integer(QStringLiteral("installedAt")), 0);
    EXPECT_EQ(defaults.real(QStringLiteral("installedAt")), 0.0);
    EXPECT_FALSE(defaults.boolean(QStringLiteral("missing")));

    defaults.remove(QStringLiteral("onboarded"));
    // A new object on the same path no longer sees the removed key.
    EXPECT_FALSE(SettingsDefaults(path).boolean(QStringLiteral("onboarded")));
}

} // namespace

namespace {

TEST(SettingsDefaults, SettingsThatCannotBeSavedAreSaidOnceAndKeptForTheRun)
{
    QTemporaryDir dir;
    // A file where the folder should be: nothing can be written below it.
    QFile blocker(dir.filePath(QStringLiteral("Kivimo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    SettingsDefaults defaults(dir.filePath(QStringLiteral("Kivimo/Kivimo.conf")));
    defaults.setValue(QStringLiteral("installedAt"), 1000.5);
    defaults.setValue(QStringLiteral("keepDays"), 30);
    // The value is still kept in memory for this run, even though saving failed.
    EXPECT_EQ(defaults.real(QStringLiteral("installedAt")), 1000.5);
    int said = 0;
    for (const LogCapture::Line &line : log.in(QStringLiteral("app")))
        said += line.message.startsWith(QStringLiteral("Can't save the settings")) ? 1 : 0;
    // Two writes failed to save, but the failure is logged only once.
    EXPECT_EQ(said, 1);
}

} // namespace
