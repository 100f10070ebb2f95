// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/sentences.h"
#include "support/sensor_monitor_fixture.h"
#include "support/log_capture.h"

namespace {

// Seconds in a day, so offsets like 30 * Day come to 2,592,000 s on the fake clock.
constexpr double Day = 86400;

class TickTest : public MonitorFixture
{
protected:
    // Runs the base setup before writing installedAt, since m_defaults and m_clock come from
    // MonitorFixture.
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // Well past the learning week unless a test says otherwise.
        m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 30 * Day);
    }

    // Titles of the notifications posted since the first `from`.
    QStringList titles(qsizetype from = 0) const
    {
        // sliced(from) needs from to be no more than the count so far. A test passes the count
        // taken before an action to see only the notifications that action posted.
        QStringList result;
        for (const NotificationRequest &request : m_center.requests().sliced(from))
            result << request.title;
        return result;
    }
};

// Walks all 3 × 3 × 2 × 3 = 54 combinations. Each expected outcome comes from the first table row
// that fits, and the test then checks both the stored event and the notification titles against
// it.
TEST_F(TickTest, FlaggingFollowsTheRulingTheContextTheLearningWeekAndTheHistory)
{
    enum Stances { none, watch, slide };
    // MacContext(context) casts by value, so the test relies on this order lining up with
    // MacContext's active, idle, locked.
    enum Contexts { active, idle, locked };
    enum History { never, otherHour, thisHour };
    // The flagging table, with "any" as an empty optional.
    struct Row
    {
        // Only the slide stance counts as true here; none and watch both fit a false entry.
        std::optional<bool> slideStance;
        // True for idle and locked alike.
        std::optional<bool> away;
        std::optional<bool> learning;
        // seen is any earlier use of the app, and seenAtHour is an earlier use at the same hour of
        // day as now.
        std::optional<bool> seen;
        std::optional<bool> seenAtHour;
        // Listed in the order they are expected in the stored, comma-joined reasons.
        QList<FlagReason> reasons;
    };
    // Rows are tried top to bottom and the first fit wins, so order matters. Slide silences
    // everything, and during the learning week only lockedOrIdle can flag. For example, no stance,
    // idle, past learning and seen at another hour fails rows one to seven (away, or seen) and
    // fits the eighth, giving lockedOrIdle then oddHour.
    const QList<Row> table = {
        {true, {}, {}, {}, {}, {}},
        {false, false, true, {}, {}, {}},
        {false, true, true, {}, {}, {FlagReason::lockedOrIdle}},
        {false, false, false, false, {}, {FlagReason::firstTime}},
        {false, false, false, true, false, {FlagReason::oddHour}},
        {false, false, false, true, true, {}},
        {false, true, false, false, {}, {FlagReason::lockedOrIdle, FlagReason::firstTime}},
        {false, true, false, true, false, {FlagReason::lockedOrIdle, FlagReason::oddHour}},
        {false, true, false, true, true, {FlagReason::lockedOrIdle}},
    };
    // An empty optional accepts either value; a set one must equal what the case has.
    auto fits = [](const std::optional<bool> &want, bool have) { return !want || *want == have; };

    const Date now = m_clock.time;
    // Numbers the apps so each case gets its own, because earlier cases' uses stay in the shared
    // store.
    int cases = 0;
    for (const Stances stance : {none, watch, slide}) {
        for (const Contexts context : {active, idle, locked}) {
            for (const bool learning : {true, false}) {
                for (const History history : {never, otherHour, thisHour}) {
                    // Labels failures with the enums' raw ints, for example "stance 2 context 1
                    // learning 0 history 1".
                    const QString what = QStringLiteral("stance %1 context %2 learning %3 history %4")
                                             .arg(stance)
                                             .arg(context)
                                             .arg(learning)
                                             .arg(history);
                    const bool seen = history != never;
                    const bool seenAtHour = history == thisHour;
                    QList<FlagReason> expected;
                    bool matched = false;
                    for (const Row &row : table) {
                        if (fits(row.slideStance, stance == slide) && fits(row.away, context != active)
                            && fits(row.learning, learning) && fits(row.seen, seen)
                            && fits(row.seenAtHour, seenAtHour)) {
                            expected = row.reasons;
                            matched = true;
                            break;
                        }
                    }
                    // The table must cover every combination; a gap stops the test at that case.
                    ASSERT_TRUE(matched) << what.toStdString();

                    // A fresh monitor and a fresh app for each case, over one store.
                    m_monitor.reset();
                    // Counts notifications before this case so titles(posted) sees only its own.
                    const qsizetype posted = m_center.requests().size();
                    // Two days after the install is inside the 604800 s learning week; eight days
                    // is past it.
                    m_defaults.setValue(QStringLiteral("installedAt"), now - (learning ? 2 * Day : 8 * Day));
                    makeMonitor(true);
                    // ++cases gives com.example.Talk1 through com.example.Talk54.
                    const QString app = QStringLiteral("com.example.Talk%1").arg(++cases);
                    if (seen)
                        pastUse(app, Sensor::mic, now - 3 * Day - (seenAtHour ? 0 : 3 * 3600), now - 3 * Day + 60);
                    if (stance != none) {
                        // The app id is registered before the ruling is upserted for it.
                        m_store->appID(app, app, now);
                        m_store->upsertRuling(app, Sensor::mic, stance == watch ? Stance::watch : Stance::slide, now);
                    }
                    if (context == idle) {
                        // 700 s without input enters idle; IdleIsBackdatedBothWays shows such a
                        // start backdated to now - 100.
                        m_idle.seconds = 700;
                        probe().checkIdle(now);
                    } else if (context == locked) {
                        probe().handleLock();
                    }
                    m_audio.running = true;
                    // Opens the mic use at now, attributed to this case's app.
                    attribute({QStringLiteral("mic:") + app});

                    const QList<EventRow> rows = events();
                    ASSERT_FALSE(rows.isEmpty()) << what.toStdString();
                    // Each case adds its event last, so the final row is this one.
                    const EventRow &row = rows.last();
                    ASSERT_EQ(row.bundleID, app) << what.toStdString();
                    EXPECT_EQ(row.start, now) << what.toStdString();
                    EXPECT_EQ(row.context, rawString(MacContext(context))) << what.toStdString();
                    EXPECT_EQ(row.flagged, expected.isEmpty() ? 0 : 1) << what.toStdString();
                    EXPECT_EQ(row.reasons, joinReasons(expected)) << what.toStdString();
                    // An unflagged event stores NULL reasons, not an empty string.
                    EXPECT_EQ(row.reasons.isNull(), expected.isEmpty()) << what.toStdString();

                    QStringList wantTitles;
                    // Locked posts nothing. A flag outranks a watch ruling, so watch gets its own
                    // title only when unflagged, and slide never posts.
                    if (context != locked && !expected.isEmpty())
                        wantTitles << QStringLiteral("Busted: ") + app;
                    else if (context != locked && stance == watch)
                        wantTitles << app + QStringLiteral("'s on your mic");
                    EXPECT_EQ(titles(posted), wantTitles) << what.toStdString();
                }
            }
        }
    }
}

TEST_F(TickTest, NotificationTexts)
{
    // Past the learning week, a never-seen app on the mic is flagged firstTime alone.
    makeMonitor(true);
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Talk")});
    ASSERT_EQ(m_center.requests().size(), 1);
    const NotificationRequest busted = m_center.requests()[0];
    EXPECT_EQ(busted.title, QStringLiteral("Busted: com.example.Talk"));
    EXPECT_EQ(busted.body, sensorStory(Sensor::mic, {FlagReason::firstTime}, false, std::nullopt));
    // Only the identifier's 36-character length is checked, and later that it differs per
    // notification.
    EXPECT_EQ(busted.identifier.size(), 36);

    m_monitor->setRuling(QStringLiteral("com.example.Talk"), Sensor::camera, Stance::watch);
    // A camera use one day back at the same hour stops both firstTime and oddHour. The watched
    // camera is then unflagged and gets the watch text.
    pastUse(QStringLiteral("com.example.Talk"), Sensor::camera, m_clock.time - Day, m_clock.time - Day + 5);
    m_camera.running = true;
    m_clock.advance(2);
    // The mic use is already open and posts nothing new, so only the camera adds a notification.
    attribute({QStringLiteral("mic:com.example.Talk"), QStringLiteral("cam:com.example.Talk")});
    ASSERT_EQ(m_center.requests().size(), 2);
    const NotificationRequest watched = m_center.requests()[1];
    EXPECT_EQ(watched.title, QStringLiteral("com.example.Talk's on your camera"));
    EXPECT_EQ(watched.body, QStringLiteral("You asked to keep an eye on it."));
    EXPECT_NE(watched.identifier, busted.identifier);

    // Idle: the story says "while you were out".
    m_idle.seconds = 650;
    // 650 s without input puts the monitor in idle before the next tick.
    probe().checkIdle(m_clock.time);
    m_clock.advance(2);
    // Talk's two open uses stay quiet. The new org.other is flagged lockedOrIdle and firstTime and
    // told with whileAway true, making the third notification.
    attribute({QStringLiteral("mic:com.example.Talk"), QStringLiteral("cam:com.example.Talk"),
               QStringLiteral("mic:org.other")});
    ASSERT_EQ(m_center.requests().size(), 3);
    EXPECT_EQ(m_center.requests()[2].body,
              sensorStory(Sensor::mic, {FlagReason::lockedOrIdle, FlagReason::firstTime}, true, std::nullopt));
}

TEST_F(TickTest, AnAppsSecondSensorTakesTheContextOfItsFirst)
{
    makeMonitor(true);
    const QString app = QStringLiteral("com.example.Talk");
    // Camera use ten days back, starting 10800 s earlier in the day than now and lasting 300 s.
    // Talk's next camera use is therefore seen, but not at this hour.
    pastUse(app, Sensor::camera, m_clock.time - 10 * Day - 3 * 3600, m_clock.time - 10 * Day - 3 * 3500);
    m_audio.running = true;
    attribute({QStringLiteral("mic:") + app});
    m_clock.advance(700);
    m_idle.seconds = 700;
    probe().checkIdle(m_clock.time);
    ASSERT_EQ(probe().currentContext(), MacContext::idle);

    m_camera.running = true;
    // Talk's camera opens while idle, yet the test expects its context to follow Talk's mic, which
    // opened while active. org.other gets the idle context.
    attribute({QStringLiteral("mic:") + app, QStringLiteral("cam:") + app, QStringLiteral("cam:org.other")});
    const QList<EventRow> rows = events();
    // Rows are the past camera use, Talk's mic, then the two camera uses opened here.
    ASSERT_EQ(rows.size(), 4);
    for (const EventRow &row : rows.sliced(2)) {
        if (row.bundleID == app) {
            EXPECT_EQ(row.context, QStringLiteral("active"));
            // The active context rules out locked_or_idle, and the old camera use rules out
            // first_time.
            EXPECT_EQ(row.reasons, QStringLiteral("odd_hour"));
        } else {
            EXPECT_EQ(row.context, QStringLiteral("idle"));
            EXPECT_EQ(row.reasons, QStringLiteral("locked_or_idle,first_time"));
        }
    }
}

TEST_F(TickTest, TheLearningWeekEndsExactly604800SecondsAfterTheInstall)
{
    // 604800 s is 7 × 86400. Half a second short is still learning, so nothing is flagged; exactly
    // 604800 s is past it and flags first_time.
    for (const double age : {604799.5, 604800.0}) {
        // Starts each age from an empty world so events() holds only this iteration's row.
        resetWorld();
        m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - age);
        makeMonitor(true);
        m_audio.running = true;
        attribute({QStringLiteral("mic:com.example.Talk")});
        ASSERT_EQ(events().size(), 1);
        EXPECT_EQ(events()[0].reasons, age < 604800 ? QString() : QStringLiteral("first_time")) << age;
    }
}

TEST_F(TickTest, AnUnnamedRunningSensorBecomesTheUnknownAppFromItsFirstSighting)
{
    makeMonitor(true);
    const Date first = m_clock.time;
    m_audio.running = true;
    // With no attribution the running mic only starts a grace timer. It is still unclaimed 2.9 s
    // later.
    probe().tick(first);
    probe().tick(first + 2.9);
    EXPECT_TRUE(probe().open().isEmpty());
    // At 3.0 s of continuous sighting it becomes the unknown app, dated back to the first
    // sighting.
    probe().tick(first + 3.0);
    const Use unknown{Sensor::mic, UnattributedID};
    ASSERT_TRUE(probe().open().contains(unknown));
    EXPECT_EQ(probe().open()[unknown].since, first);
    ASSERT_EQ(events().size(), 1);
    // Stored as "?" but shown as "Unknown app", and flagged like any first-time use.
    EXPECT_EQ(events()[0].bundleID, QStringLiteral("?"));
    EXPECT_EQ(events()[0].start, first);
    ASSERT_EQ(m_monitor->live().size(), 1);
    EXPECT_EQ(m_monitor->live()[0].name, QStringLiteral("Unknown app"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Busted: Unknown app")});

    // Seen off once: the spell ends, the use ends with that tick, and the
    // grace starts over.
    m_audio.running = false;
    // One reading of off closes the use at that tick's time, first + 5.
    probe().tick(first + 5);
    EXPECT_EQ(events()[0].end, first + 5);
    m_audio.running = true;
    probe().tick(first + 7);
    probe().tick(first + 9);
    EXPECT_TRUE(probe().open().isEmpty());
    probe().tick(first + 10);
    // The new grace began at first + 7, so at first + 9 (2 s) nothing is open and at first + 10 (3
    // s) the use opens dated first + 7.
    EXPECT_EQ(probe().open()[unknown].since, first + 7);
}

TEST_F(TickTest, ATickWithNoChangeDoesNoDatabaseWork)
{
    makeMonitor(true);
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Talk")});
    // The revision taken after the single change; unchanged ticks must leave it alone.
    const qint64 revision = m_monitor->revision();

    // With the events table gone, any statement of a tick would fail loudly.
    StoreProbe::run(*m_store, QStringLiteral("ALTER TABLE events RENAME TO hidden_events"));
    // Gathers log output so the "store" category can be checked for failed statements.
    LogCapture log;
    for (int i = 1; i <= 5; ++i)
        probe().tick(m_clock.time + 2 * i);
    attribute({QStringLiteral("mic:com.example.Talk")});
    EXPECT_TRUE(log.in(QStringLiteral("store")).isEmpty());
    EXPECT_EQ(m_monitor->revision(), revision);
    // Seven audio reads: the first attribute, five ticks and the last attribute each query once.
    EXPECT_EQ(m_audio.asked, 1 + 6);

    // The control: a change does reach the store.
    m_audio.running = false;
    // Turning the mic off closes the use. The write hits the renamed table and logs, yet the
    // revision still moves by one.
    probe().tick(m_clock.time + 20);
    EXPECT_FALSE(log.in(QStringLiteral("store")).isEmpty());
    EXPECT_EQ(m_monitor->revision(), revision + 1);
}

TEST_F(TickTest, TheFirstTickOfADayPrunesAndRecountsWithoutAnyChangeOfUses)
{
    // Events older than 30 days go in the prune.
    m_defaults.setValue(QStringLiteral("keepDays"), 30);
    makeMonitor(true);
    // One second before local midnight, so the next tick two seconds later is a new day.
    const Date evening = local(2026, 3, 10, 23, 59, 59);
    // old.app at 31 days goes in the first tick's prune; kept.app at 29 days stays.
    pastUse(QStringLiteral("old.app"), Sensor::mic, evening - 31 * Day, evening - 31 * Day + 10);
    pastUse(QStringLiteral("kept.app"), Sensor::mic, evening - 29 * Day, evening - 29 * Day + 10);
    pastUse(QStringLiteral("today.app"), Sensor::camera, local(2026, 3, 10, 9, 0), local(2026, 3, 10, 9, 5));
    m_camera.running = true;
    m_clock.time = evening;
    attribute({QStringLiteral("cam:live.app")});
    // "today" counted camera uses of today.app and live.app; old.app went at the first tick.
    EXPECT_EQ(probe().countedDay(), local(2026, 3, 10, 0, 0));
    // today.app's finished use and live.app's open one make 2 camera uses.
    EXPECT_EQ(m_monitor->todayCounts().value(Sensor::camera), 2);
    EXPECT_EQ(events().size(), 3);

    const qint64 revision = m_monitor->revision();
    int countsChanged = 0;
    // Counts signals from here on, so only the rollover's is seen.
    QObject::connect(m_monitor.get(), &SensorMonitor::todayCountsChanged, [&] { ++countsChanged; });
    // The next day: the same use goes on, yet the day is counted afresh and
    // the prune's cutoff is measured from now.
    const Date morning = local(2026, 3, 11, 0, 0, 1);
    // Two seconds separate the two ticks. This start is 1 s newer than a cutoff from the evening
    // but 1 s older than one from the morning, so it goes only if the cutoff is measured from now.
    pastUse(QStringLiteral("edge.app"), Sensor::mic, morning - 30 * Day - 1, morning - 30 * Day + 10);
    probe().tick(morning);
    EXPECT_EQ(probe().countedDay(), local(2026, 3, 11, 0, 0));
    EXPECT_EQ(m_monitor->revision(), revision + 1);
    // Only live.app's still-open use counts for the new day; today.app's use belongs to the day
    // before.
    EXPECT_EQ(m_monitor->todayCounts().value(Sensor::camera), 1);
    EXPECT_EQ(countsChanged, 1);
    QStringList left;
    for (const EventRow &row : events())
        left << row.bundleID;
    // old.app went in the first prune and edge.app in this one.
    EXPECT_EQ(left, (QStringList{QStringLiteral("kept.app"), QStringLiteral("today.app"), QStringLiteral("live.app")}));
    // The rollover leaves live.app's use open.
    EXPECT_FALSE(events()[2].end.has_value());
}

TEST_F(TickTest, SleepClosesUsesAndNothingHappensUntilTheWake)
{
    makeMonitor(true);
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Talk")});
    ASSERT_EQ(m_monitor->live().size(), 1);
    const qint64 revision = m_monitor->revision();

    m_clock.advance(60);
    const Date sleep = m_clock.time;
    // Sleep ends the open use at the sleep time and clears open, live and hardware state. It bumps
    // the revision once and opens an asleep span.
    probe().handleSleep();
    EXPECT_EQ(events()[0].end, sleep);
    EXPECT_TRUE(probe().open().isEmpty());
    EXPECT_TRUE(m_monitor->live().isEmpty());
    EXPECT_TRUE(probe().hardwareOnSince().empty());
    EXPECT_EQ(m_monitor->revision(), revision + 1);
    EXPECT_EQ(macStates(), (QList<MacSpan>{{MacState::asleep, sleep, std::nullopt}}));
    // Going to sleep is no away period.
    EXPECT_EQ(probe().awaySince(), SensorMonitor::DistantFuture);
    // The context stays active while asleep.
    EXPECT_EQ(probe().currentContext(), MacContext::active);

    const int asked = m_audio.asked;
    // While asleep, neither a tick nor an attribute reads the audio sensor or writes an event.
    probe().tick(sleep + 30);
    attribute({QStringLiteral("mic:org.other")});
    EXPECT_EQ(m_audio.asked, asked);
    EXPECT_EQ(events().size(), 1);

    // Waking with 900 s without input enters idle backdated to 300 s before.
    m_clock.advance(3600);
    const Date wake = m_clock.time;
    m_idle.seconds = 900;
    // The last input was at wake - 900. Idle begins 600 s after it, at wake - 300, even though the
    // asleep span closes at wake.
    probe().handleWake();
    EXPECT_EQ(macStates(),
              (QList<MacSpan>{{MacState::asleep, sleep, wake}, {MacState::idle, wake - 300, std::nullopt}}));
    ASSERT_EQ(events().size(), 2);
    EXPECT_EQ(events()[1].bundleID, QStringLiteral("org.other"));
    // org.other, attributed during sleep, is recorded after the wake with the idle context.
    EXPECT_EQ(events()[1].context, QStringLiteral("idle"));
}

TEST_F(TickTest, IdleIsBackdatedBothWays)
{
    makeMonitor(true);
    const Date t = m_clock.time;
    m_idle.seconds = 700;
    probe().checkIdle(t);
    // 700 s without input means the last input was at t - 700, so idle began at t - 700 + 600 = t
    // - 100.
    EXPECT_EQ(probe().awaySince(), t - 100);
    m_idle.seconds = 650;
    // Still idle at 650 s, so no new span starts.
    probe().checkIdle(t + 2);
    m_idle.seconds = 5;
    // 5 s since input at t + 60 puts the input at t + 55, which ends the idle span.
    probe().checkIdle(t + 60);
    EXPECT_EQ(macStates(), (QList<MacSpan>{{MacState::idle, t - 100, t + 55}}));
    // awaySince keeps the last away start after idle ends.
    EXPECT_EQ(probe().awaySince(), t - 100);

    // Locking while idle keeps the away period's start; locking while active starts one.
    m_idle.seconds = 600;
    // Exactly 600 s is enough: idle starts at t + 1000 - 600 + 600 = t + 1000.
    probe().checkIdle(t + 1000);
    m_clock.time = t + 1010;
    probe().handleLock();
    EXPECT_EQ(probe().awaySince(), t + 1000);
    EXPECT_EQ(probe().currentContext(), MacContext::locked);
    m_idle.seconds = 0;
    probe().checkIdle(t + 1020);
    probe().handleUnlock();
    m_clock.time = t + 2000;
    probe().handleLock();
    // A lock while active starts the away period at the lock time.
    EXPECT_EQ(probe().awaySince(), t + 2000);
    // A second lock changes nothing.
    probe().handleLock();
    // The repeated lock adds no fifth span.
    EXPECT_EQ(macStates().size(), 4);
}

TEST_F(TickTest, UnlockAsksForTheAwayWindowOnlyForFlagsOfThisAwayPeriod)
{
    makeMonitor(true);
    int requests = 0;
    QObject::connect(m_monitor.get(), &SensorMonitor::openRequestChanged, [&] { ++requests; });

    // Before any away period, even a flagged away event asks for nothing.
    pastUse(QStringLiteral("early.app"), Sensor::mic, m_clock.time - Day, m_clock.time - Day + 9,
            QStringLiteral("locked_or_idle"), MacContext::locked);
    // An unlock with no preceding lock still lists early.app's flagged away event but asks for
    // nothing.
    probe().handleUnlock();
    EXPECT_EQ(m_monitor->away().size(), 1);
    EXPECT_TRUE(m_monitor->openRequest().isEmpty());

    const Date lock = m_clock.time;
    probe().handleLock();
    m_clock.advance(10);
    probe().handleUnlock();
    // An away period with no flagged events asks for nothing either.
    EXPECT_TRUE(m_monitor->openRequest().isEmpty());
    EXPECT_EQ(requests, 0);

    // A flagged event that starts exactly at the away start counts.
    probe().handleLock();
    // Starts at the current time, which equals awaySince. The clock moved 10 s after the first
    // lock, so this period differs from that one.
    pastUse(QStringLiteral("late.app"), Sensor::camera, m_clock.time, m_clock.time + 5,
            QStringLiteral("locked_or_idle,first_time"), MacContext::locked);
    ASSERT_EQ(probe().awaySince(), m_clock.time);
    EXPECT_NE(probe().awaySince(), lock);
    const qint64 revision = m_monitor->revision();
    probe().handleUnlock();
    EXPECT_EQ(m_monitor->openRequest(), QStringLiteral("away"));
    EXPECT_EQ(m_monitor->away().size(), 2);
    EXPECT_EQ(requests, 1);
    // Asking for the away window does not bump the revision.
    EXPECT_EQ(m_monitor->revision(), revision);
}

TEST_F(TickTest, FailedStatementsLeaveTheUseTrackedWithoutARow)
{
    makeMonitor(true);
    m_audio.running = true;

    // No event row: the use is tracked, and the user is still told.
    StoreProbe::run(
        *m_store, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'no'); END"));
    attribute({QStringLiteral("mic:first.app")});
    ASSERT_TRUE(probe().open().contains(Use{Sensor::mic, "first.app"}));
    EXPECT_EQ(probe().open()[(Use{Sensor::mic, "first.app"})].event, std::nullopt);
    // The user is still told even though the row failed.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Busted: first.app")});
    StoreProbe::run(*m_store, QStringLiteral("DROP TRIGGER refuse"));

    // No app id: tracked, but nothing is written or posted.
    StoreProbe::run(*m_store,
                    QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON apps BEGIN SELECT RAISE(ABORT, 'no'); END"));
    m_clock.advance(2);
    attribute({QStringLiteral("mic:first.app"), QStringLiteral("mic:second.app")});
    ASSERT_TRUE(probe().open().contains(Use{Sensor::mic, "second.app"}));
    EXPECT_EQ(probe().open()[(Use{Sensor::mic, "second.app"})].event, std::nullopt);
    EXPECT_EQ(m_center.requests().size(), 1);
    // Neither app ever got an event row.
    EXPECT_TRUE(events().isEmpty());
    // Both apps are live even though neither has a row.
    EXPECT_EQ(m_monitor->live().size(), 2);
}

TEST_F(TickTest, WithoutAStoreUsesAreTrackedInMemoryOnly)
{
    makeMonitor(false);
    m_audio.running = true;
    m_camera.running = true;
    // Two sensors for one app.
    attribute({QStringLiteral("mic:a"), QStringLiteral("cam:a")});
    EXPECT_EQ(probe().open().size(), 2);
    EXPECT_EQ(probe().open()[(Use{Sensor::mic, "a"})].event, std::nullopt);
    EXPECT_TRUE(m_center.requests().isEmpty());
    // Without a store, nothing is posted or counted.
    EXPECT_TRUE(m_monitor->todayCounts().isEmpty());
    ASSERT_EQ(m_monitor->live().size(), 1);
    // The app's two uses merge into one live entry.
    EXPECT_EQ(m_monitor->live()[0].sensors, (std::set<Sensor>{Sensor::mic, Sensor::camera}));
    // The single change moves the revision from 0 to 1.
    EXPECT_EQ(m_monitor->revision(), 1);
}

} // namespace
