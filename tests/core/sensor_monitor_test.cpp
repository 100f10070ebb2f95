// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTimeZone>

#include "support/sensor_monitor_fixture.h"
#include "support/fake_usage_pull.h"
#include "support/log_capture.h"
#include "support/store_probe.h"

namespace {

// Seconds in a day, for backdating rows and advancing the clock by days.
constexpr double Day = 86400;

class LifecycleTest : public MonitorFixture
{
protected:
    // Installs a FakeUsagePull as the fixture's network source and returns it; the fixture owns
    // it, so the pointer stays valid for the test. Every test here calls it before makeMonitor.
    FakeUsagePull *withNetwork()
    {
        auto network = std::make_unique<FakeUsagePull>();
        FakeUsagePull *raw = network.get();
        m_network = std::move(network);
        return raw;
    }

    // Rows still running in either table: events and Mac states with ended_at NULL.
    qint64 openRows()
    {
        return StoreProbe::integer(*m_store,
                                   QStringLiteral("SELECT (SELECT COUNT(*) FROM events WHERE ended_at IS NULL) + "
                                                  "(SELECT COUNT(*) FROM mac_states WHERE ended_at IS NULL)"));
    }
};

TEST_F(LifecycleTest, StartRepairsStampsTicksAndStopLeavesNoOpenRow)
{
    // A 20 ms tick interval lets the timer tick inside waitUntil.
    m_options.tickInterval = std::chrono::milliseconds(20);
    FakeUsagePull *network = withNetwork();
    makeMonitor(true);
    // Left running by an earlier run that crashed.
    const std::optional<qint64> app = m_store->appID(QStringLiteral("crashed.app"), QStringLiteral("crashed.app"), 0);
    // A mic use and a locked state left open a day ago, as a crashed run leaves them.
    m_store->insertUseEvent(*app, Sensor::mic, m_clock.time - Day, MacContext::active, {});
    m_store->openMacState(MacState::locked, m_clock.time - Day);

    m_audio.running = true;
    // A reported idle time of 601 s makes the first idle check, before the first tick, move to the
    // idle context.
    m_idle.seconds = 601;
    m_monitor->start();
    // With no install date stored, start stamps the current time into the settings and the
    // monitor.
    EXPECT_EQ(m_defaults.real(QStringLiteral("installedAt")), m_clock.time);
    EXPECT_EQ(m_monitor->installedAt(), m_clock.time);
    ASSERT_EQ(events().size(), 1);
    // Repair closes each left-open row at its own start time, a day ago, not at the current time.
    EXPECT_EQ(events()[0].end, m_clock.time - Day);
    EXPECT_EQ(macStates()[0].end, m_clock.time - Day);
    // Idle was checked before the first tick, which counted the day.
    EXPECT_EQ(probe().currentContext(), MacContext::idle);
    EXPECT_EQ(m_monitor->revision(), 1);
    // The counted day is local midnight of the day of the first tick.
    EXPECT_EQ(probe().countedDay(), local(2026, 3, 10, 0, 0));
    EXPECT_EQ(network->starts, 1);
    // One pull for entering idle, with the context of before; one at start.
    EXPECT_EQ(network->pulls,
              (QList<FakeUsagePull::Pull>{{MacContext::active, SensorMonitor::DistantFuture},
                                          {MacContext::idle, m_clock.time - 1}}));

    // The tick timer runs: the idle check, then a tick.
    const int asked = m_audio.asked;
    m_clock.advance(5);
    // The timer's tick opens the mic use; the audio source was asked again on the way.
    ASSERT_TRUE(waitUntil([&] { return probe().open().size() == 1; }));
    EXPECT_GT(m_audio.asked, asked);

    // Locking moves the context to locked and leaves rows open for stop to close.
    m_session.locked();
    EXPECT_EQ(probe().currentContext(), MacContext::locked);
    ASSERT_GT(openRows(), 0);

    m_clock.advance(10);
    const qint64 revision = m_monitor->revision();
    network->pulls.clear();
    std::size_t statesWhileWaiting = 0;
    // Records how many Mac states stop still holds while it waits for the last answer: two, so the
    // states are closed only after the wait.
    network->onWait = [&] { statesWhileWaiting = probe().macNow().size(); };
    m_monitor->stop();
    EXPECT_EQ(statesWhileWaiting, 2u);
    EXPECT_EQ(openRows(), 0);
    EXPECT_TRUE(probe().open().isEmpty());
    EXPECT_TRUE(probe().macNow().empty());
    EXPECT_EQ(events().last().end, m_clock.time);
    // sliced(1) skips the repaired span that ended a day ago; every later span ends at stop's
    // time.
    for (const MacSpan &span : macStates().sliced(1))
        EXPECT_EQ(span.end, m_clock.time);
    // One last pull, waited for boundedly while the Mac states still hold.
    EXPECT_EQ(network->pulls.size(), 1);
    // Stop waits exactly once, for stopAnswerWait.
    EXPECT_EQ(network->waits, (QList<std::chrono::milliseconds>{m_options.stopAnswerWait}));
    EXPECT_EQ(m_monitor->revision(), revision);
    // Stop does not rebuild the live list.
    EXPECT_EQ(m_monitor->live().size(), 1);

    // The timers are stopped.
    const int askedAtStop = m_audio.asked;
    // 100 ms is five tick intervals; no ask means the tick timer is stopped.
    runEventsFor(100);
    EXPECT_EQ(m_audio.asked, askedAtStop);
}

TEST_F(LifecycleTest, ALaterStartKeepsTheInstallDate)
{
    m_defaults.setValue(QStringLiteral("installedAt"), 1234.5);
    makeMonitor(false);
    m_monitor->start();
    EXPECT_EQ(m_monitor->installedAt(), 1234.5);
    EXPECT_EQ(m_defaults.real(QStringLiteral("installedAt")), 1234.5);
    m_monitor->stop();
}

TEST_F(LifecycleTest, StopWithoutAStreamStillClosesEverything)
{
    makeMonitor(true);
    m_monitor->start();
    // The log tool does not exist: no stream.
    ASSERT_NE(m_fakeStreams.last(), nullptr);
    // The stream fails to start, so the monitor runs with no log process.
    m_fakeStreams.last()->failToStart(QStringLiteral("No such file or directory"));
    ASSERT_EQ(probe().logProcess(), nullptr);
    m_camera.running = true;
    probe().tick(m_clock.time + 1);
    m_clock.advance(4);
    probe().tick(m_clock.time);
    probe().handleLock();
    // The camera use and the locked state are open with no stream; stop must still close both.
    ASSERT_EQ(openRows(), 2);
    m_monitor->stop();
    EXPECT_EQ(openRows(), 0);
}

TEST_F(LifecycleTest, RulingsMarkReviewedReloadTheAwayListAndRaiseTheRevision)
{
    makeMonitor(true);
    const QString app = QStringLiteral("com.example.Talk");
    // Two past uses counted as away, one per sensor of the same app; the unlock loads both into
    // the away list.
    pastUse(app, Sensor::mic, m_clock.time - Day, m_clock.time - Day + 9, QStringLiteral("locked_or_idle"),
            MacContext::idle);
    pastUse(app, Sensor::camera, m_clock.time - Day, m_clock.time - Day + 9, QStringLiteral("locked_or_idle"),
            MacContext::idle);
    probe().handleUnlock();
    ASSERT_EQ(m_monitor->away().size(), 2);

    int revisions = 0;
    QObject::connect(m_monitor.get(), &SensorMonitor::revisionChanged, [&] { ++revisions; });
    // A ruling is stored as the app's stance for that sensor, takes that sensor out of the away
    // list and raises the revision once.
    m_monitor->setRuling(app, Sensor::mic, Stance::slide);
    EXPECT_EQ(m_monitor->revision(), 1);
    ASSERT_EQ(m_monitor->away().size(), 1);
    EXPECT_EQ(m_monitor->away()[0].sensor, Sensor::camera);
    const std::optional<qint64> id = m_store->appID(app, app, 0);
    EXPECT_EQ(m_store->stance(*id, Sensor::mic), Stance::slide);

    // Forgetting clears the stored stance and raises the revision, but leaves the away list as it
    // was.
    m_monitor->forgetRuling(app, Sensor::mic);
    EXPECT_EQ(m_store->stance(*id, Sensor::mic), std::nullopt);
    // Forgetting does not reload the away list.
    EXPECT_EQ(m_monitor->away().size(), 1);
    EXPECT_EQ(m_monitor->revision(), 2);
    EXPECT_EQ(revisions, 2);
}

TEST_F(LifecycleTest, WithoutAStoreTheViewsOperationsOnlyRaiseTheRevision)
{
    makeMonitor(false);
    // With no store each of the three calls only raises the revision, 1 + 1 + 1 = 3; keepDays is
    // still saved to the settings.
    m_monitor->setRuling(QStringLiteral("a"), Sensor::mic, Stance::watch);
    m_monitor->forgetRuling(QStringLiteral("a"), Sensor::mic);
    m_monitor->setKeepDays(30);
    EXPECT_TRUE(m_monitor->away().isEmpty());
    EXPECT_TRUE(m_monitor->todayCounts().isEmpty());
    EXPECT_EQ(m_monitor->revision(), 3);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 30);
}

TEST_F(LifecycleTest, AnUnknownPeriodIsKeptAsWrittenButPrunesAs90Days)
{
    makeMonitor(true);
    // Rows 89 and 91 days old, and one from the last minute.
    pastUse(QStringLiteral("a"), Sensor::mic, m_clock.time - 89 * Day, m_clock.time - 89 * Day + 1);
    pastUse(QStringLiteral("b"), Sensor::mic, m_clock.time - 91 * Day, m_clock.time - 91 * Day + 1);
    pastUse(QStringLiteral("c"), Sensor::camera, m_clock.time - 60, m_clock.time - 30);
    // 45 is saved as picked, but pruning cuts at 90 days: the 91-day row goes, the 89-day row and
    // today's row stay.
    m_monitor->setKeepDays(45);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 45);
    ASSERT_EQ(events().size(), 2);
    EXPECT_EQ(events()[0].bundleID, QStringLiteral("a"));
    EXPECT_EQ(m_monitor->todayCounts(), (SensorCounts{{Sensor::camera, 1}, {Sensor::network, 0}}));
    EXPECT_EQ(m_monitor->revision(), 1);
}

TEST_F(LifecycleTest, ShorteningThePeriodDeletesInSlicesBetweenEvents)
{
    makeMonitor(true);
    const std::optional<qint64> app = m_store->appID(QStringLiteral("a"), QStringLiteral("a"), 0);
    {
        // The Batch holds the 5002 inserts together until the end of the scope.
        const Store::Batch batch(m_store.get());
        for (int host = 0; host < 5000; ++host)
            m_store->addNetUsage(*app, QStringLiteral("h%1.example").arg(host), m_clock.time - 100 * Day, 1, 2);
        m_store->addNetUsage(*app, QStringLiteral("month.example"), m_clock.time - 40 * Day, 1, 2);
        m_store->addNetUsage(*app, QStringLiteral("kept.example"), m_clock.time - 3600, 1, 2);
    }
    pastUse(QStringLiteral("a"), Sensor::mic, m_clock.time - 100 * Day, m_clock.time - 100 * Day + 1);
    const auto usageRows = [this] {
        return StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage"));
    };

    m_monitor->setKeepDays(90);
    // The first slice runs at once; the rest wait for the event loop, and
    // the views hear of it once, at the end.
    EXPECT_TRUE(m_monitor->pruning());
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);
    EXPECT_TRUE(events().isEmpty());
    EXPECT_GT(usageRows(), 2);
    EXPECT_LT(usageRows(), 5002);
    EXPECT_EQ(m_monitor->revision(), 0);

    // Another pick while it runs moves the cutoff of the slices to come.
    m_monitor->setKeepDays(30);
    ASSERT_TRUE(waitUntil([this] { return !m_monitor->pruning(); }));
    EXPECT_EQ(usageRows(), 1);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 30);
    EXPECT_EQ(m_monitor->revision(), 1);
}

TEST_F(LifecycleTest, ObservablesNotifyOnlyOnRealChange)
{
    makeMonitor(true);
    QMap<QString, int> fired;
    const auto count = [&](auto signal, const char *name) {
        QObject::connect(m_monitor.get(), signal, [&fired, name] { ++fired[QLatin1String(name)]; });
    };
    count(&SensorMonitor::liveChanged, "live");
    count(&SensorMonitor::todayCountsChanged, "counts");
    count(&SensorMonitor::awayChanged, "away");
    count(&SensorMonitor::openRequestChanged, "request");
    count(&SensorMonitor::watchingNetworkChanged, "watching");

    m_audio.running = true;
    attribute({QStringLiteral("mic:a")});
    // The first use raises only the live list and the day's counts, once each.
    EXPECT_EQ(fired, (QMap<QString, int>{{"live", 1}, {"counts", 1}}));
    // A new day with the same use: counts stay as they were.
    probe().tick(m_clock.time + Day);
    EXPECT_EQ(fired["live"], 1);
    EXPECT_EQ(fired["counts"], 1);

    m_monitor->setOpenRequest(QStringLiteral("timeline"));
    m_monitor->setOpenRequest(QStringLiteral("timeline"));
    m_monitor->setOpenRequest({});
    // Setting the same request twice notifies once, clearing it once more: 2.
    EXPECT_EQ(fired["request"], 2);
    EXPECT_FALSE(m_monitor->watchingNetwork());
}

TEST_F(LifecycleTest, TwoSensorsOfOneAppMakeOneLiveAppSortedByStart)
{
    // Gives app "a" the display name Alpha; "b" has none and shows its bundle ID.
    m_workspace.install(QStringLiteral("a"), QStringLiteral("/usr/share/applications/a.desktop"),
                        QStringLiteral("Alpha"));
    makeMonitor(false);
    m_audio.running = true;
    attribute({QStringLiteral("mic:b")});
    m_clock.advance(5);
    m_camera.running = true;
    attribute({QStringLiteral("mic:b"), QStringLiteral("cam:a")});
    m_clock.advance(5);
    attribute({QStringLiteral("mic:b"), QStringLiteral("cam:a"), QStringLiteral("mic:a")});
    const Date start = m_clock.time - 10;
    EXPECT_EQ(
        m_monitor->live(),
        (QList<LiveApp>{{QStringLiteral("b"), QStringLiteral("b"), {Sensor::mic}, start},
                        {QStringLiteral("a"), QStringLiteral("Alpha"), {Sensor::mic, Sensor::camera}, start + 5}}));

    // Uses that began in one tick come in one order, whichever was seen first.
    m_camera.running = false;
    const QStringList ids = {QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("r"),
                             QStringLiteral("z")};
    for (const bool reversed : {false, true}) {
        QStringList seen;
        // Inserting at 0 builds the list reversed; appending keeps ids' order.
        for (const QString &id : ids)
            seen.insert(reversed ? 0 : seen.size(), QStringLiteral("mic:") + id);
        // Ending every use, then advancing 5 s, makes the five uses begin in one new tick.
        attribute({});
        m_clock.advance(5);
        attribute(seen);
        QStringList order;
        for (const LiveApp &app : m_monitor->live())
            order.append(app.bundleID);
        // Both orders of arrival give ids' order, here the bundle IDs sorted.
        EXPECT_EQ(order, ids);
    }
}

TEST_F(LifecycleTest, ANotificationClickAsksForTheTimeline)
{
    makeMonitor(true);
    m_monitor->start();
    // Clicking a notification with any id sets the open request to "timeline".
    m_center.click(QStringLiteral("any-busted-id"));
    ASSERT_TRUE(waitUntil([&] { return m_monitor->openRequest() == QStringLiteral("timeline"); }));
    m_monitor->stop();
}

TEST_F(LifecycleTest, RepeatedSessionEventsChangeNothingAndPullNothing)
{
    FakeUsagePull *network = withNetwork();
    makeMonitor(true);
    probe().handleUnlock();
    EXPECT_TRUE(network->pulls.isEmpty());
    // The first lock pulls, tagged with the active context it leaves; a second lock 30 s later
    // changes neither the away time nor the states and pulls nothing more.
    probe().handleLock();
    const Date lockedAt = m_clock.time;
    m_clock.advance(30);
    probe().handleLock();
    EXPECT_EQ(network->pulls.size(), 1);
    EXPECT_EQ(probe().awaySince(), lockedAt);
    EXPECT_EQ(macStates().size(), 1);
    probe().handleUnlock();
    probe().handleUnlock();
    EXPECT_EQ(network->pulls,
              (QList<FakeUsagePull::Pull>{{MacContext::active, SensorMonitor::DistantFuture},
                                          {MacContext::locked, lockedAt}}));
    // One locked span from the first lock to the first unlock; the second unlock closes nothing.
    EXPECT_EQ(macStates(), (QList<MacSpan>{{MacState::locked, lockedAt, m_clock.time}}));
}

TEST_F(LifecycleTest, WatchingNetworkNeedsAWatchThatIsOn)
{
    FakeUsagePull *network = withNetwork();
    makeMonitor(false);
    int fired = 0;
    QObject::connect(m_monitor.get(), &SensorMonitor::watchingNetworkChanged, [&] { ++fired; });
    // Switching the source on is not enough: watchingNetwork stays false, and silent, until an
    // answer arrives.
    network->setOn(true);
    // No answer has come yet.
    EXPECT_FALSE(m_monitor->watchingNetwork());
    EXPECT_EQ(fired, 0);
}

// Each answer is judged by the moment its pull was made: a big upload that
// arrives after the unlock still counts as made while locked.
TEST_F(LifecycleTest, UsageAnswersAreTakenInWithTheContextOfTheirPull)
{
    FakeUsagePull *network = withNetwork();
    makeMonitor(true);
    probe().handleLock();
    const Date lockedAt = m_clock.time;
    m_clock.advance(60);
    probe().handleUnlock();
    ASSERT_EQ(network->pulls.size(), 2);

    const qint64 revision = m_monitor->revision();
    // A failed answer, nullopt, counts as no answer and leaves the revision alone.
    network->answer(std::nullopt);
    EXPECT_FALSE(m_monitor->networkAnswered());
    EXPECT_EQ(m_monitor->revision(), revision);

    // The start of the current hour, the usage record's bucket.
    const Date hour = std::floor(m_clock.time / 3600) * 3600;
    network->answer(
        QList<NetUsage>{{QStringLiteral("/usr/bin/curl"), QStringLiteral("203.0.113.9"), hour, 0, 120'000'000}});
    EXPECT_TRUE(m_monitor->networkAnswered());
    EXPECT_EQ(m_monitor->revision(), revision + 1);
    ASSERT_EQ(m_monitor->away().size(), 1);
    EXPECT_EQ(m_monitor->away().at(0).context, MacContext::locked);
    // The upload's start is the later of the lock and its hour: a lock 10 minutes into the hour
    // gives hour + 600.
    EXPECT_EQ(m_monitor->away().at(0).start, std::max(lockedAt, hour));
    EXPECT_EQ(m_monitor->away().at(0).bytes, 120'000'000);
    EXPECT_TRUE(m_center.requests().isEmpty()) << "nobody sees a notification on a locked screen";
    EXPECT_EQ(probe().awayUploads().size(), 1);

    // An empty answer is an answer, and changes nothing else.
    probe().handleLock();
    // An empty answer sets networkAnswered and leaves the revision and the away list as they were.
    const qint64 locked = m_monitor->revision();
    network->answer(QList<NetUsage>{});
    EXPECT_TRUE(m_monitor->networkAnswered());
    EXPECT_EQ(m_monitor->revision(), locked);
}

// Stop waits for the last usage answer; a lock and a wake that come while it
// waits are not acted on, and the time that closes the rows is taken after
// the answer is in.
TEST_F(LifecycleTest, SessionEventsDuringTheStopWaitOpenNothingAndNoRowEndsBeforeItStarts)
{
    FakeUsagePull *network = withNetwork();
    network->on = true;
    makeMonitor(true);
    m_monitor->start();
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Talk"), QStringLiteral("cam:com.example.Talk")});
    m_clock.advance(60);
    m_idle.seconds = 601;
    // Idle opens a Mac state; with the camera not running only the mic row is open: two open rows.
    probe().checkIdle(m_clock.time);
    ASSERT_EQ(openRows(), 2);

    const Date stopBegan = m_clock.time + 10;
    m_clock.time = stopBegan;
    // Runs while stop waits for the last answer: 5 s pass, the camera starts and the session
    // locks, wakes, unlocks and sleeps, then 1 s later the answer comes.
    network->onWait = [&] {
        // The camera starts and the session locks and wakes while stop waits.
        m_clock.advance(5);
        m_camera.running = true;
        m_session.locked();
        m_session.didWake();
        m_session.unlocked();
        m_session.willSleep();
        m_clock.advance(1);
        network->answer(QList<NetUsage>{});
    };
    m_monitor->stop();

    EXPECT_TRUE(m_monitor->networkAnswered()) << "the last answer was taken in";
    EXPECT_EQ(openRows(), 0);
    EXPECT_TRUE(probe().open().isEmpty());
    EXPECT_TRUE(probe().macNow().empty());
    const QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 1) << "no camera use began during the wait";
    EXPECT_EQ(rows[0].kind, QStringLiteral("mic"));
    // Rows close at the clock taken after the answer, stopBegan + 5 + 1, not at the moment stop
    // began.
    EXPECT_EQ(rows[0].end, stopBegan + 6);
    const QList<MacSpan> states = macStates();
    ASSERT_EQ(states.size(), 1) << "no lock or sleep began during the wait";
    EXPECT_EQ(states[0].state, MacState::idle);
    EXPECT_EQ(states[0].end, stopBegan + 6);
    for (const EventRow &row : rows)
        EXPECT_GE(*row.end, row.start);
    for (const MacSpan &span : states)
        EXPECT_GE(*span.end, span.start);
}

TEST_F(LifecycleTest, AdminWhereTheGroupIsMissingOrUnreadableAndAskedOnce)
{
    struct Case
    {
        const char *what;
        // The outer optional is whether an admin group exists; the inner one is whether membership
        // could be read, nullopt standing for unreadable.
        std::optional<std::optional<bool>> admin;
        bool expected;
    };
    const Case cases[] = {
        {"no admin group", std::nullopt, true},
        {"a member", std::optional<bool>(true), true},
        {"not a member", std::optional<bool>(false), false},
        {"groups unreadable", std::optional<bool>(std::nullopt), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fake per case, so asked counts from zero.
        m_groups = FakeUserGroups{};
        if (c.admin)
            m_groups.membership.insert(QStringLiteral("admin"), *c.admin);
        makeMonitor(false);
        EXPECT_EQ(m_monitor->isAdmin(), c.expected);
        // Changing membership afterwards leaves the answer as it was; the groups were asked only
        // once.
        m_groups.membership.insert(QStringLiteral("admin"), !c.expected);
        EXPECT_EQ(m_monitor->isAdmin(), c.expected);
        EXPECT_EQ(m_groups.asked, 1);
    }
}

// The day and the hour are the calendar's, not the process's zone.
TEST_F(LifecycleTest, TheDayBeginsAtMidnightOfTheCalendarsZone)
{
    // The calendar's zone differs from the process zone, so the two give different days for the
    // same moment.
    m_calendar.timeZone = QStringLiteral("Asia/Tokyo");
    makeMonitor(false);
    // 23:30 in Helsinki (the process zone) is 06:30 the next day in Tokyo.
    probe().tick(local(2026, 3, 10, 23, 30));
    const QDateTime tokyoMidnight(QDate(2026, 3, 11), QTime(0, 0), QTimeZone("Asia/Tokyo"));
    // countedDay is the epoch second of midnight in the calendar's zone, the following day there.
    EXPECT_EQ(probe().countedDay(), Date(tokyoMidnight.toSecsSinceEpoch()));
}

} // namespace
