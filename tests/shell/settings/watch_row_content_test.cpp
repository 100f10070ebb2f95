// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/text.h"
#include "shell/settings/keep_history.h"
#include "shell/settings/ruling_list.h"
#include "shell/settings/updates_row_model.h"
#include "shell/settings/watch_row_content.h"
#include "support/recording_window_actions.h"

namespace {

using Auth = NotificationAuthorization;
using Net = NetworkWatch::State;

// Checks the pure builders behind the settings rows. watchRowContent turns a WatchItem plus
// WatchFacts into the detail, control, title, icon, hint and switch state. watchControlKind sorts
// each control into a tag, button or switch. UpdatesRowModel wraps FakeUpdateChecks, the
// keep-history helpers supply options, confirmation rules, alert texts and a scroll height, and
// RulingList exposes rulings through roles. Most tests are table driven, with SCOPED_TRACE naming
// the failing case. This text is shared by the network and login rows, which must read alike when
// the app is outside its install folder.
const QString NotInApplications = QStringLiteral("Works once Kivimo is in your Applications folder.");

// Holds one expected row. switchOn and switchEnabled are compared only for switch controls, so
// their defaults matter just in those cases.
struct RowCase
{
    const char *name;
    WatchItem item;
    WatchFacts facts;
    QString detail;
    WatchControl control;
    QString controlTitle;
    bool primary = false;
    bool switchOn = false;
    bool switchEnabled = true;
};

// The argument order follows WatchFacts' aggregate fields: admin, notifications, login, installed,
// network.
WatchFacts facts(bool admin, Auth notifications, LoginItemStatus login, bool installed, Net network)
{
    return {admin, notifications, login, installed, network};
}

TEST(WatchRowContent, EveryItemInEveryState)
{
    // The baseline has notifications authorized, login not registered, the app installed and the
    // network off; each case changes one fact from here.
    const auto base = [](bool admin = true) {
        return facts(admin, Auth::authorized, LoginItemStatus::notRegistered, true, Net::Off);
    };
    // Applies the change to a copy of the facts and returns it, so a case can alter one field
    // without touching the baseline.
    auto with = [](WatchFacts f, auto change) {
        change(f);
        return f;
    };
    const QString sendsAndReceives = QStringLiteral("Counts what each app sends and receives, never what's in it.");
    // primary is true only for the notifications-not-determined case, whose row offers the Turn on
    // button.
    const QList<RowCase> cases{
        {"sensors, admin", WatchItem::sensors, base(true),
         QStringLiteral("Always on. Logs which app opens them, and when."), WatchControl::stateTag,
         QStringLiteral("On")},
        {"sensors, not admin", WatchItem::sensors, base(false),
         QStringLiteral("On, but this account isn't an admin, so macOS won't say which app it is."),
         WatchControl::stateTag, QStringLiteral("On")},
        {"notifications authorized", WatchItem::notifications, base(),
         QStringLiteral("Busted apps get called out the second it happens."), WatchControl::stateTag,
         QStringLiteral("On")},
        {"notifications denied", WatchItem::notifications,
         with(base(), [](WatchFacts &f) { f.notifications = Auth::denied; }),
         QStringLiteral("Off in System Settings, so Busted apps can't reach you."),
         WatchControl::openNotificationSettings, QStringLiteral("Open Settings")},
        {"notifications not determined", WatchItem::notifications,
         with(base(), [](WatchFacts &f) { f.notifications = Auth::notDetermined; }),
         QStringLiteral("Busted apps get called out the second it happens."), WatchControl::turnOnNotifications,
         QStringLiteral("Turn on"), true},
        {"network unavailable", WatchItem::network, with(base(), [](WatchFacts &f) { f.network = Net::Unavailable; }),
         NotInApplications, WatchControl::networkSwitch, QStringLiteral("Network watch"), false, false, false},
        {"network off", WatchItem::network, base(),
         QStringLiteral("Counts what each app sends and receives, never what's in it. macOS asks twice."),
         WatchControl::networkSwitch, QStringLiteral("Network watch"), false, false, true},
        {"network waiting", WatchItem::network, with(base(), [](WatchFacts &f) { f.network = Net::Waiting; }),
         QStringLiteral("Almost there: allow Kivimo's extension in System Settings."),
         WatchControl::openNetworkSettings, QStringLiteral("Open Settings")},
        {"network on", WatchItem::network, with(base(), [](WatchFacts &f) { f.network = Net::On; }), sendsAndReceives,
         WatchControl::networkSwitch, QStringLiteral("Network watch"), false, true, true},
        {"login, installed, not registered", WatchItem::login, base(),
         QStringLiteral("Snoops don't wait for you to open an app."), WatchControl::loginSwitch,
         QStringLiteral("Start at login"), false, false, true},
        {"login, installed, enabled", WatchItem::login,
         with(base(), [](WatchFacts &f) { f.login = LoginItemStatus::enabled; }),
         QStringLiteral("Snoops don't wait for you to open an app."), WatchControl::loginSwitch,
         QStringLiteral("Start at login"), false, true, true},
        {"login, not installed", WatchItem::login, with(base(), [](WatchFacts &f) { f.installed = false; }),
         NotInApplications, WatchControl::loginSwitch, QStringLiteral("Start at login"), false, false, false},
        {"login, not installed but enabled", WatchItem::login,
         with(base(),
              [](WatchFacts &f) {
                  // Not installed wins over enabled: the switch still shows on, but it is disabled
                  // and shows the install text.
                  f.installed = false;
                  f.login = LoginItemStatus::enabled;
              }),
         NotInApplications, WatchControl::loginSwitch, QStringLiteral("Start at login"), false, true, false},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        const WatchRowContent row = watchRowContent(c.item, c.facts);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.control, c.control);
        EXPECT_EQ(row.controlTitle, c.controlTitle);
        EXPECT_EQ(row.primary, c.primary);
        // Switch state means nothing for tags and buttons, so it is compared only when the control
        // is a switch.
        if (watchControlKind(c.control) == WatchControls::Kind::Switch) {
            EXPECT_EQ(row.switchOn, c.switchOn);
            EXPECT_EQ(row.switchEnabled, c.switchEnabled);
        }
    }
}

TEST(WatchRowContent, IconsTitlesAndHints)
{
    struct Case
    {
        WatchItem item;
        const char *icon;
        const char *title;
    };
    for (const Case &c :
         {Case{WatchItem::sensors, "eyes", "Mic and camera"}, Case{WatchItem::notifications, "bell", "Notifications"},
          Case{WatchItem::network, "globe", "Network watch"}, Case{WatchItem::login, "power", "Start at login"}}) {
        // Icon and title do not depend on the facts, so default-constructed WatchFacts are enough.
        const WatchRowContent row = watchRowContent(c.item, {});
        EXPECT_EQ(row.icon, QLatin1String(c.icon));
        EXPECT_EQ(row.title, QLatin1String(c.title));
    }
    // Hints are checked only for the two buttons that send the user to system settings.
    WatchFacts denied;
    denied.notifications = Auth::denied;
    EXPECT_EQ(watchRowContent(WatchItem::notifications, denied).hint,
              QStringLiteral("Opens System Settings, Notifications"));
    WatchFacts waiting;
    waiting.network = Net::Waiting;
    EXPECT_EQ(watchRowContent(WatchItem::network, waiting).hint,
              QStringLiteral("Opens System Settings, where macOS lists extensions waiting to be allowed"));
}

TEST(WatchRowContent, OutsideTheInstallBothRowsSayTheSame)
{
    // Not installed and network unavailable together: both rows must give the same detail and a
    // disabled switch.
    const WatchFacts outside = facts(true, Auth::authorized, LoginItemStatus::notRegistered, false, Net::Unavailable);
    EXPECT_EQ(watchRowContent(WatchItem::network, outside).detail, watchRowContent(WatchItem::login, outside).detail);
    EXPECT_FALSE(watchRowContent(WatchItem::network, outside).switchEnabled);
    EXPECT_FALSE(watchRowContent(WatchItem::login, outside).switchEnabled);
}

TEST(WatchRowContent, ControlKinds)
{
    // Covers all six controls: one tag, three buttons and two switches.
    EXPECT_EQ(watchControlKind(WatchControl::stateTag), WatchControls::Kind::Tag);
    for (WatchControl c :
         {WatchControl::turnOnNotifications, WatchControl::openNotificationSettings, WatchControl::openNetworkSettings})
        EXPECT_EQ(watchControlKind(c), WatchControls::Kind::Button);
    for (WatchControl c : {WatchControl::networkSwitch, WatchControl::loginSwitch})
        EXPECT_EQ(watchControlKind(c), WatchControls::Kind::Switch);
}

TEST(UpdatesRowModelTest, OnAndOff)
{
    struct Case
    {
        const char *name;
        bool on;
        bool daily;
        const char *detail;
        bool shownDaily;
    };
    // With updates on, the detail is the same whatever daily is. With updates off, daily reads
    // false even when the checker has it set.
    for (const Case &c : {
             Case{"on, daily", true, true,
                  "Checks once a day for a newer version. Your activity never leaves this Mac.", true},
             Case{"on, not daily", true, false,
                  "Checks once a day for a newer version. Your activity never leaves this Mac.", false},
             Case{"off, daily set", false, true, "Not set up in this build.", false},
         }) {
        SCOPED_TRACE(c.name);
        FakeUpdateChecks updates;
        updates.on = c.on;
        updates.daily = c.daily;
        UpdatesRowModel row(updates);
        EXPECT_EQ(row.isOn(), c.on);
        EXPECT_EQ(row.detail(), QLatin1String(c.detail));
        EXPECT_EQ(row.daily(), c.shownDaily);
        row.checkNow();
        // checkNow reaches the checker only when updates are on.
        EXPECT_EQ(updates.checks, c.on ? 1 : 0);
    }
}

TEST(UpdatesRowModelTest, TheSwitchSetsTheDailyCheck)
{
    FakeUpdateChecks updates;
    updates.on = true;
    updates.daily = false;
    UpdatesRowModel row(updates);
    int changes = 0;
    // Setting daily to its current value must not emit dailyChanged, so two setDaily(true) calls
    // give one change.
    QObject::connect(&row, &UpdatesRowModel::dailyChanged, [&] { ++changes; });
    row.setDaily(true);
    EXPECT_TRUE(updates.daily);
    EXPECT_TRUE(row.daily());
    row.setDaily(true);
    EXPECT_EQ(changes, 1);
    row.setDaily(false);
    EXPECT_FALSE(updates.daily);

    // Without updates the switch does nothing.
    FakeUpdateChecks none;
    // With on left at its default, setDaily is ignored and daily stays false on both sides.
    UpdatesRowModel off(none);
    off.setDaily(true);
    EXPECT_FALSE(none.daily);
    EXPECT_FALSE(off.daily());
}

TEST(KeepHistory, OptionsInOrder)
{
    // The options come in ascending order, 30, 90 and 365 days, and the last is titled as a year.
    const QList<KeepOption> options = keepOptions();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0].days, 30);
    EXPECT_EQ(options[0].title, QStringLiteral("30 days"));
    EXPECT_EQ(options[1].days, 90);
    EXPECT_EQ(options[1].title, QStringLiteral("90 days"));
    EXPECT_EQ(options[2].days, 365);
    EXPECT_EQ(options[2].title, QStringLiteral("1 year"));
}

TEST(KeepHistory, ConfirmationAndAlertTexts)
{
    struct Case
    {
        int stored;
        int picked;
        bool asks;
        const char *title;
    };
    // Confirmation is asked only when the picked period is shorter than the stored one: 365 -> 90
    // asks, while 90 -> 90 and 30 -> 365 do not. The title depends only on the picked days, with
    // 365 worded as a year.
    for (const Case &c : {Case{365, 90, true, "Delete history older than 90 days?"},
                          Case{90, 30, true, "Delete history older than 30 days?"},
                          Case{365, 30, true, "Delete history older than 30 days?"},
                          Case{30, 365, false, "Delete history older than a year?"},
                          Case{90, 365, false, "Delete history older than a year?"},
                          Case{90, 90, false, "Delete history older than 90 days?"}}) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.stored).arg(c.picked).toStdString());
        EXPECT_EQ(keepNeedsConfirmation(c.picked, c.stored), c.asks);
        EXPECT_EQ(deleteHistoryTitle(c.picked), QLatin1String(c.title));
    }
    // No pick falls back to 90 days in the title.
    EXPECT_EQ(deleteHistoryTitle(std::nullopt), QStringLiteral("Delete history older than 90 days?"));
}

TEST(KeepHistory, MessageNamesTheDayInTheLocale)
{
    // 2026-12-16 12:00 UTC.
    const Date now = 1797422400;
    // Both calendars use UTC, so only the locale changes how the day is written.
    const Calendar us{QStringLiteral("UTC"), QStringLiteral("en_US")};
    const Calendar de{QStringLiteral("UTC"), QStringLiteral("de_DE")};
    EXPECT_EQ(deleteHistoryMessage(30, now, us),
              QStringLiteral("Everything from before November 16 goes for good. This can't be undone."));
    EXPECT_EQ(deleteHistoryMessage(90, now, us),
              QStringLiteral("Everything from before September 17 goes for good. This can't be undone."));
    // No pick is treated as 90 days here too, matching the title.
    EXPECT_EQ(deleteHistoryMessage(std::nullopt, now, us), deleteHistoryMessage(90, now, us));
    EXPECT_EQ(deleteHistoryMessage(30, now, de),
              QStringLiteral("Everything from before 16. November goes for good. This can't be undone."));
    // An Arabic date stays whole inside the English sentence.
    const Calendar ar{QStringLiteral("UTC"), QStringLiteral("ar_EG")};
    // The date sits between U+2068 first-strong isolate and U+2069 pop directional isolate, so
    // right-to-left digits and month names cannot reorder the sentence. The expected cut-off is
    // now minus 30 × 86400 seconds.
    EXPECT_EQ(deleteHistoryMessage(30, now, ar),
              QStringLiteral("Everything from before ") + QChar(0x2068) + dayMonthText(now - 30 * 86400.0, ar)
                  + QChar(0x2069) + QStringLiteral(" goes for good. This can't be undone."));
}

TEST(KeepHistory, ScrollHeightIsCappedAndNeverNegative)
{
    struct Case
    {
        double content;
        std::optional<double> screen;
        double height;
    };
    // The result is the content height, capped and clamped at zero. The cap is 820 for a 1000
    // screen and 720 with no screen, so 900 content gives 820 or 720. A 100 screen or negative
    // content gives 0.
    for (const Case &c : {Case{500, 1000, 500}, Case{900, 1000, 820}, Case{900, std::nullopt, 720},
                          Case{600, std::nullopt, 600}, Case{500, 100, 0}, Case{-5, 1000, 0}}) {
        EXPECT_EQ(sectionsScrollHeight(c.content, c.screen), c.height);
    }
}

TEST(RulingListTest, RowsCarryTheTextsOfEachRuling)
{
    RulingList list;
    // Each ruling lists four fields, the second of them the display name; the labels and texts
    // checked below use that name.
    list.setRulings({{QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"), Sensor::camera, Stance::watch},
                     {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), Sensor::network, Stance::slide},
                     {QStringLiteral("com.discord"), QStringLiteral("Discord"), Sensor::mic, Stance::slide}});
    ASSERT_EQ(list.rowCount(), 3);
    // Reads one role of one row as a string.
    const auto at = [&](int row, RulingList::Role role) { return list.data(list.index(row), role).toString(); };
    EXPECT_EQ(at(0, RulingList::ForgetLabelRole), QStringLiteral("Forget Zoom's camera ruling"));
    EXPECT_EQ(at(1, RulingList::ForgetLabelRole), QStringLiteral("Forget Firefox's network ruling"));
    EXPECT_EQ(at(2, RulingList::ForgetLabelRole), QStringLiteral("Forget Discord's mic ruling"));
    EXPECT_EQ(at(0, RulingList::SensorRole), QStringLiteral("camera"));
    // The text follows stance and sensor: watch on camera keeps an eye on it, while slide on
    // network lets its uploads slide.
    EXPECT_EQ(at(0, RulingList::TextRole), QStringLiteral("Keeping an eye on its camera"));
    EXPECT_EQ(at(1, RulingList::TextRole), QStringLiteral("Letting its uploads slide"));
    EXPECT_EQ(at(2, RulingList::ForgetHintRole), QStringLiteral("Kivimo goes back to flagging it by the usual rules"));

    // Names come from programs: shown on one line, without direction overrides.
    list.setRulings(
        {{QStringLiteral("/tmp/rec"), QString::fromUtf8("rec\u202Eexe.txt\nsecond"), Sensor::mic, Stance::watch}});
    // The U+202E override is dropped and each break becomes a space, so a program-supplied name
    // can neither flip the text direction nor split the row, and the forget label inherits the
    // same cleaned name.
    EXPECT_EQ(at(0, RulingList::NameRole), QStringLiteral("rec exe.txt second"));
    EXPECT_EQ(at(0, RulingList::ForgetLabelRole), QStringLiteral("Forget rec exe.txt second's mic ruling"));
}

} // namespace
