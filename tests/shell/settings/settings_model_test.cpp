// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/desktop/xdg_autostart_login_item.h"
#include "shell/settings/settings_model.h"
#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

#include "login_home.h"

namespace {

// Drives SettingsModel against the fixture's monitor and store to check two things: how rulings
// are listed and forgotten, and how picking a history period either applies at once or waits
// behind a delete alert. Each test calls makeMonitor, with or without a database, before
// makeModel, because the model is built from m_monitor and m_store. Looping tests call resetWorld
// first, so every case starts fresh. useDaysAgo seeds one past mic use, eventCount reads the
// stored event rows back, and names flattens the model's rulings into name/sensor strings for
// comparison.
class SettingsModelTest : public MonitorFixture
{
protected:
    void SetUp() override { MonitorFixture::SetUp(); }

    std::unique_ptr<SettingsModel> makeModel()
    {
        // Dereferences m_monitor, so makeMonitor must have run first. m_store.get() is null after
        // makeMonitor(false), and the no-database test relies on the model accepting that.
        return std::make_unique<SettingsModel>(*m_monitor, m_store.get(),
                                               WatchServices{m_center, m_loginItem, m_workspace, nullptr, true},
                                               m_updates, m_defaults, m_clock, m_calendar, m_actions);
    }

    // An app with one use, long enough ago to be pruned by a shorter period.
    void useDaysAgo(const QString &bundleID, double days)
    {
        // Counts back from the fake clock in whole days. For example, days = 95 puts the use 95 ×
        // DaySeconds before now, so a 90-day period prunes it and a 365-day period keeps it.
        const Date start = m_clock.time - days * SensorMonitor::DaySeconds;
        // The use lasts 60 seconds, so it is one event row whose end is still far older than any
        // cut-off the tests pick.
        pastUse(bundleID, Sensor::mic, start, start + 60);
    }

    qint64 eventCount()
    {
        // Reads the single COUNT(*) cell, so it is only meaningful when the monitor was made with
        // a database.
        return StoreProbe::rows(*m_store, QStringLiteral("SELECT COUNT(*) FROM events")).first().first().toLongLong();
    }

    QStringList names(const SettingsModel &model)
    {
        QStringList list;
        // rulings() is not const on the model, hence the cast; the helper itself changes nothing.
        for (const Ruling &ruling : const_cast<SettingsModel &>(model).rulings()->rulings())
            list << ruling.name + u'/' + rawString(ruling.sensor);
        return list;
    }

    LoginHome m_home;
    XdgAutostartLoginItem m_loginItem{QStringLiteral("/usr/local/bin/kivimo")};
    FakeUpdateChecks m_updates;
    RecordingWindowActions m_actions;
};

TEST_F(SettingsModelTest, RulingsComeInTheStoresOrderAndForgetRemovesOne)
{
    makeMonitor(true);
    for (const char *app : {"zoom", "Audacity", "discord"})
        useDaysAgo(QLatin1String(app), 1);
    // The rulings are set in an order unlike the expected listing, so the check proves the order
    // comes from the store and not from insertion.
    m_monitor->setRuling(QStringLiteral("zoom"), Sensor::camera, Stance::watch);
    m_monitor->setRuling(QStringLiteral("discord"), Sensor::mic, Stance::slide);
    m_monitor->setRuling(QStringLiteral("zoom"), Sensor::mic, Stance::slide);
    m_monitor->setRuling(QStringLiteral("Audacity"), Sensor::network, Stance::watch);

    auto model = makeModel();
    EXPECT_TRUE(model->hasRulings());
    // By name whatever the case, then by sensor.
    EXPECT_EQ(names(*model),
              (QStringList{QStringLiteral("Audacity/network"), QStringLiteral("discord/mic"),
                           QStringLiteral("zoom/camera"), QStringLiteral("zoom/mic")}));

    // Index 3 is the last row of the sorted list, the app's mic ruling. Forgetting it also deletes
    // it from the store, leaving three rows there.
    model->forget(3);
    EXPECT_EQ(names(*model),
              (QStringList{QStringLiteral("Audacity/network"), QStringLiteral("discord/mic"),
                           QStringLiteral("zoom/camera")}));
    EXPECT_EQ(m_store->allRulings().size(), 3);

    // A ruling made elsewhere shows at the next revision.
    m_monitor->setRuling(QStringLiteral("zoom"), Sensor::mic, Stance::watch);
    // The row count rises back to four without rebuilding the model.
    EXPECT_EQ(model->rulings()->rowCount(), 4);

    int emptied = 0;
    // Counts hasRulingsChanged: four forgets empty the list, but the signal must fire only once,
    // on the change to none.
    QObject::connect(model.get(), &SettingsModel::hasRulingsChanged, [&] { ++emptied; });
    for (int i = 0; i < 4; ++i)
        model->forget(0);
    EXPECT_FALSE(model->hasRulings());
    EXPECT_EQ(emptied, 1);
    // Out of range does nothing.
    model->forget(0);
    // After the list is empty, both 0 and -1 are out of range, and these calls are expected to be
    // ignored.
    model->forget(-1);
}

TEST_F(SettingsModelTest, WithoutADatabaseTheListIsEmptyAndThePeriodStillStores)
{
    makeMonitor(false);
    auto model = makeModel();
    EXPECT_FALSE(model->hasRulings());
    // With no database there are no rulings, yet the period still defaults to 90 and is read back
    // from m_defaults after a pick.
    EXPECT_EQ(model->keepDays(), 90);
    model->pickKeepDays(365);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 365);
    EXPECT_EQ(model->keepDays(), 365);
}

TEST_F(SettingsModelTest, APeriodAsLongOrLongerAppliesAtOnce)
{
    struct Case
    {
        int stored;
        int picked;
    };
    // Each case picks a period at least as long as the stored one. For example, 30 -> 365 seeds an
    // old use 370 days back, which even a year does not keep, so one event remains.
    for (const Case &c : {Case{90, 365}, Case{30, 90}, Case{30, 365}, Case{90, 90}}) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.stored).arg(c.picked).toStdString());
        resetWorld();
        m_defaults.setValue(QStringLiteral("keepDays"), c.stored);
        makeMonitor(true);
        // picked + 5 days keeps the old use just outside the picked period, so pruning removes
        // exactly that row.
        useDaysAgo(QStringLiteral("old"), c.picked + 5);
        useDaysAgo(QStringLiteral("new"), 1);
        auto model = makeModel();
        EXPECT_EQ(model->keepDays(), c.stored);
        model->pickKeepDays(c.picked);
        EXPECT_FALSE(model->confirming());
        EXPECT_EQ(model->keepDays(), c.picked);
        EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), c.picked);
        // Applying prunes as usual, even the period already in force.
        EXPECT_EQ(eventCount(), 1);
    }
}

TEST_F(SettingsModelTest, AShorterPeriodAsksAndDeletesOnlyOnDelete)
{
    m_defaults.setValue(QStringLiteral("keepDays"), 90);
    makeMonitor(true);
    useDaysAgo(QStringLiteral("old"), 60);
    useDaysAgo(QStringLiteral("new"), 1);
    auto model = makeModel();

    // 30 is shorter than the stored 90, so the model shows 30 but holds back defaults and pruning
    // until confirmDelete; the 60-day-old use survives until then.
    model->pickKeepDays(30);
    EXPECT_TRUE(model->confirming());
    EXPECT_EQ(model->keepDays(), 30);
    EXPECT_EQ(model->alertTitle(), QStringLiteral("Delete history older than 30 days?"));
    // 2026-03-10 less 30 days, in Helsinki.
    EXPECT_EQ(model->alertMessage(),
              QStringLiteral("Everything from before February 8 goes for good. This can't be undone."));
    EXPECT_EQ(eventCount(), 2);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);

    // Confirming writes 30 to the defaults and prunes the 60-day-old use, which leaves one event.
    model->confirmDelete();
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(model->keepDays(), 30);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 30);
    EXPECT_EQ(eventCount(), 1);
}

TEST_F(SettingsModelTest, APickWhileTheAlertAsksChangesNothing)
{
    // 30 asked with 90 stored; a pick behind the alert (a longer period that
    // would apply at once, the same, or another shorter one) neither stores
    // nor changes the question.
    for (const int picked : {365, 90, 30, 7}) {
        SCOPED_TRACE(picked);
        resetWorld();
        m_defaults.setValue(QStringLiteral("keepDays"), 90);
        makeMonitor(true);
        useDaysAgo(QStringLiteral("old"), 60);
        auto model = makeModel();
        model->pickKeepDays(30);
        ASSERT_TRUE(model->confirming());
        model->pickKeepDays(picked);
        EXPECT_TRUE(model->confirming());
        EXPECT_EQ(model->keepDays(), 30);
        EXPECT_EQ(model->alertTitle(), QStringLiteral("Delete history older than 30 days?"));
        EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);
        // Only the old use was seeded and no prune ran, so the count stays at one.
        EXPECT_EQ(eventCount(), 1);
        // Cancelling after the ignored pick still leaves the stored 90 untouched.
        model->cancelDelete();
        EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);
    }
}

TEST_F(SettingsModelTest, CancelPutsThePickerBackAndLeavesEverything)
{
    m_defaults.setValue(QStringLiteral("keepDays"), 365);
    makeMonitor(true);
    useDaysAgo(QStringLiteral("old"), 200);
    auto model = makeModel();
    int keepChanges = 0;
    // Expects two emissions: one when the pick shows 90 and one when cancel restores 365.
    QObject::connect(model.get(), &SettingsModel::keepDaysChanged, [&] { ++keepChanges; });

    model->pickKeepDays(90);
    EXPECT_EQ(model->alertTitle(), QStringLiteral("Delete history older than 90 days?"));
    EXPECT_EQ(model->keepDays(), 90);
    model->cancelDelete();
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(model->keepDays(), 365);
    EXPECT_EQ(keepChanges, 2);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 365);
    // The 200-day-old use outlives the cancel because nothing was pruned.
    EXPECT_EQ(eventCount(), 1);
}

TEST_F(SettingsModelTest, OptionsAndClosing)
{
    makeMonitor(false);
    auto model = makeModel();
    const QVariantList options = model->keepOptionList();
    ASSERT_EQ(options.size(), 3);
    // The options come as maps with value and title keys, in the same order as keepOptions.
    EXPECT_EQ(options[2].toMap().value(QStringLiteral("value")).toInt(), 365);
    EXPECT_EQ(options[2].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("1 year"));
    EXPECT_EQ(model->watchRows()->rowCount(), 4);
    model->close();
    // close() goes through the window actions, which record the request as close:settings.
    EXPECT_EQ(m_actions.asked, QStringList{QStringLiteral("close:settings")});
}

} // namespace
