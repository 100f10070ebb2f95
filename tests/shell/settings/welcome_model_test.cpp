// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/text.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "shell/settings/welcome_model.h"
#include "support/log_capture.h"
#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

#include "login_home.h"

namespace {

// Builds a WelcomeModel over the monitor, a login item with no network watch, stored defaults, a
// clock and calendar, and recorded window actions, so tests read the chosen items, learning texts,
// saved flags and window requests.
class WelcomeModelTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // The login entry is written and checked under this home, so it must be usable first.
        ASSERT_TRUE(m_home.isValid());
        makeMonitor(false);
    }

    // installed goes into WatchServices; with false, startWatching registers nothing, as the last
    // StartWatching case shows.
    std::unique_ptr<WelcomeModel> makeModel(bool installed = true)
    {
        return std::make_unique<WelcomeModel>(*m_monitor,
                                              WatchServices{m_center, m_loginItem, m_workspace, nullptr, installed},
                                              m_defaults, m_clock, m_calendar, m_actions);
    }

    LoginHome m_home;
    XdgAutostartLoginItem m_loginItem{QStringLiteral("/usr/local/bin/kivimo")};
    RecordingWindowActions m_actions;
};

TEST_F(WelcomeModelTest, AdminsAndOthersSeeTheirOwnLists)
{
    // member is the "admin" group answer: true, false or no group at all. Only false adds the
    // sensors row and changes the title; a missing group counts like admin.
    struct Case
    {
        const char *name;
        std::optional<bool> member;
        const char *section;
        QList<WatchItem> items;
    };
    for (const Case &c :
         {Case{"admin", true, "Two quick things", {WatchItem::notifications, WatchItem::network}},
          Case{"no admin group", std::nullopt, "Two quick things", {WatchItem::notifications, WatchItem::network}},
          Case{"not admin",
               false,
               "Before you start",
               {WatchItem::sensors, WatchItem::notifications, WatchItem::network}}}) {
        SCOPED_TRACE(c.name);
        // Cleared each case so the previous case's entry is gone; with nullopt no "admin" key is
        // left at all.
        m_groups.membership.clear();
        if (c.member)
            m_groups.membership.insert(QStringLiteral("admin"), c.member);
        // Remade so the monitor sees this case's groups before the model is built on it.
        makeMonitor(false);
        auto model = makeModel();
        EXPECT_EQ(model->sectionTitle(), QLatin1String(c.section));
        EXPECT_EQ(model->watchRows()->items(), c.items);
        // The login row is never shown here.
        EXPECT_FALSE(model->watchRows()->items().contains(WatchItem::login));
    }
}

TEST_F(WelcomeModelTest, LearningWeekEndsSevenDaysAfterTheInstall)
{
    const Date installed = 1797422400; // 2026-12-16 12:00 UTC, a Wednesday
    // 604800 is seven days of 86400 seconds. The end is returned while now is before it: at
    // installed + 604799 still the end, at exactly installed + 604800 nullopt, so the end itself
    // is already outside.
    EXPECT_EQ(WelcomeModel::learningModeEnd(installed, installed), installed + 604800);
    EXPECT_EQ(WelcomeModel::learningModeEnd(installed, installed + 604799), installed + 604800);
    EXPECT_EQ(WelcomeModel::learningModeEnd(installed, installed + 604800), std::nullopt);

    const Date end = installed + 604800;
    const QString tail = QStringLiteral(
        ", only what happens while you're away gets Busted. After that, anything new or at an odd hour "
        "does too.");
    // The date part follows the calendar's locale: abbreviated weekday, month and day order differ
    // between en_US and de_DE.
    EXPECT_EQ(WelcomeModel::learningSubtitle(end, Calendar{QStringLiteral("UTC"), QStringLiteral("en_US")}),
              QStringLiteral("Till Wed, Dec 23") + tail);
    EXPECT_EQ(WelcomeModel::learningSubtitle(end, Calendar{QStringLiteral("UTC"), QStringLiteral("de_DE")}),
              QStringLiteral("Till Mi., 23. Dez.") + tail);
    const Calendar ar{QStringLiteral("UTC"), QStringLiteral("ar_EG")};
    // For ar_EG the date text is wrapped in the Unicode isolate marks U+2068 and U+2069 so it
    // keeps its own direction inside the English sentence.
    EXPECT_EQ(WelcomeModel::learningSubtitle(end, ar),
              QStringLiteral("Till ") + QChar(0x2068) + dayText(end, ar) + QChar(0x2069) + tail);
}

TEST_F(WelcomeModelTest, TheStickerShowsDuringTheWeekAndGoesAfter)
{
    // installedAt six days before the clock puts the model in learning mode; one more day lands
    // exactly on the seven-day end.
    m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 6 * SensorMonitor::DaySeconds);
    makeMonitor(false);
    auto model = makeModel();
    EXPECT_TRUE(model->learning());
    EXPECT_EQ(model->learningTitle(), QStringLiteral("First week: learning mode"));
    // 2026-03-04 14:30 + 7 days in Helsinki.
    EXPECT_TRUE(model->learningSubtitle().startsWith(QStringLiteral("Till Wed, Mar 11, ")));

    int changes = 0;
    // Counts learningChanged to show updateLearning emits once when learning flips off.
    QObject::connect(model.get(), &WelcomeModel::learningChanged, [&] { ++changes; });
    m_clock.time += SensorMonitor::DaySeconds;
    model->updateLearning();
    EXPECT_FALSE(model->learning());
    EXPECT_TRUE(model->learningSubtitle().isEmpty());
    EXPECT_EQ(changes, 1);
}

TEST_F(WelcomeModelTest, StartWatchingRegistersOnlyAnInstalledAppNotYetEnabled)
{
    // The state of the autostart entry before startWatching, and whether afterwards the item is
    // enabled and the entry is the app's own.
    struct Case
    {
        const char *name;
        bool installed;
        bool enabledBefore;
        bool hiddenBefore;
        bool enabledAfter;
        bool written;
    };
    for (const Case &c : {Case{"installed, not registered", true, false, false, true, true},
                          Case{"installed, hidden", true, false, true, true, true},
                          Case{"installed, already enabled", true, true, false, true, false},
                          Case{"not installed", false, false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with no entry, fresh defaults and no recorded window requests.
        QFile::remove(m_home.entry());
        m_defaults = MemoryDefaults{};
        m_actions.asked.clear();
        if (c.enabledBefore || c.hiddenBefore) {
            ASSERT_TRUE(QDir().mkpath(m_home.autostart()));
            QFile file(m_home.entry());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // A foreign entry named "Mine", hidden when Hidden=true is added. The hidden one gets
            // rewritten as the app's; the enabled one is kept, so written stays false for it.
            file.write(QByteArray("[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine\n")
                       + (c.hiddenBefore ? "Hidden=true\n" : ""));
        }
        auto model = makeModel(c.installed);
        model->startWatching();
        // Onboarding is marked done and the welcome window closed in every case, whatever the
        // registration did.
        EXPECT_TRUE(m_defaults.boolean(QStringLiteral("onboarded")));
        EXPECT_EQ(m_loginItem.status() == LoginItemStatus::enabled, c.enabledAfter);
        const auto entry = DesktopEntry::read(m_home.entry());
        EXPECT_EQ(entry && entry->value(QStringLiteral("Name")) == u"Kivimo", c.written);
        EXPECT_EQ(m_actions.asked, QStringList{QStringLiteral("close:welcome")});
    }
}

TEST_F(WelcomeModelTest, AFailedRegistrationIsLoggedAndOnboardingCompletes)
{
    // Something that is no folder where the autostart folder should be.
    QFile blocker(m_home.autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto model = makeModel();
    LogCapture log;
    model->startWatching();
    // The failure leaves exactly one "app" log line starting "Login item: ", yet onboarding still
    // completes.
    ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_TRUE(log.in(QStringLiteral("app")).first().message.startsWith(QStringLiteral("Login item: ")));
    EXPECT_TRUE(m_defaults.boolean(QStringLiteral("onboarded")));
    EXPECT_EQ(m_actions.asked, QStringList{QStringLiteral("close:welcome")});
}

} // namespace
