// SPDX-License-Identifier: MIT
// The log stays true when the disk, the clock or the attribution misbehaves.
#include <gtest/gtest.h>

#include <cstdio>

#include <sqlite3.h>

#include "support/log_capture.h"
#include "support/sensor_monitor_fixture.h"

namespace {

// Dates in these tests count seconds, so one day is 86400 of them.
constexpr double Day = 86400;

class FaultTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // Puts the install date thirty days before the fixture clock.
        m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 30 * Day);
    }

    // Keeps the "monitor" log lines whose message begins with the prefix; tests count them to
    // check that a fault is logged exactly once.
    QList<LogCapture::Line> monitorLines(const LogCapture &log, const QString &starting) const
    {
        QList<LogCapture::Line> found;
        for (const LogCapture::Line &line : log.in(QStringLiteral("monitor"))) {
            if (line.message.startsWith(starting))
                found << line;
        }
        return found;
    }
};

// A rolled-back insert frees its row id, and B's good insert takes that same id, so ending A must
// not close B's row; if it did, B would end at t0+16 instead of t0+18.
TEST_F(FaultTest, AFailedCommitNeverLeavesTheMonitorWritingUnderALostID)
{
    makeMonitor(true);
    LogCapture log;
    const Date t0 = m_clock.time;

    // A's use begins in a batch whose commit fails, and so does the first
    // try to write it again: its row is gone.
    StoreProbe::failCommits(*m_store, 2);
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.A")});
    // Both queued failures are used up here, so later batches commit.
    ASSERT_EQ(StoreProbe::failingCommits(), 0);

    // B's camera use starts in a good batch; SQLite hands out the lowest
    // free id again, the one A was given.
    m_camera.running = true;
    m_clock.advance(2);
    attribute({QStringLiteral("mic:com.example.A"), QStringLiteral("cam:com.example.B")});

    // A ends after 16 s, B 5 s after it began.
    m_clock.time = t0 + 16;
    m_audio.running = false;
    attribute({QStringLiteral("cam:com.example.B")});
    m_clock.time = t0 + 18;
    m_camera.running = false;
    attribute({});
    // Half a minute on, the lost use is written as it happened.
    m_clock.time = t0 + 40;
    probe().tick(m_clock.time);

    QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 2);
    // A's row is written after B's and gets the higher id, so rows are sorted by bundle ID before
    // checking.
    std::sort(rows.begin(), rows.end(), [](const EventRow &a, const EventRow &b) { return a.bundleID < b.bundleID; });
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.A"));
    EXPECT_EQ(rows[0].start, t0);
    EXPECT_EQ(rows[0].end, t0 + 16);
    // The late write keeps the first_time reason A had when its use began.
    EXPECT_EQ(rows[0].reasons, QStringLiteral("first_time"));
    EXPECT_EQ(rows[1].bundleID, QStringLiteral("com.example.B"));
    EXPECT_EQ(rows[1].start, t0 + 2);
    EXPECT_EQ(rows[1].end, t0 + 18);
    // Two failed commits still give one log line.
    EXPECT_EQ(monitorLines(log, QStringLiteral("A failed write lost")).size(), 1);
}

TEST_F(FaultTest, AnEndLostWithItsBatchIsWrittenWhenTheDiskTakesItAgain)
{
    makeMonitor(true);
    LogCapture log;
    const Date t0 = m_clock.time;
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.A")});

    // The end and the next use's start share a batch that fails, and the
    // first try to write them again fails too.
    StoreProbe::failCommits(*m_store, 2);
    m_clock.time = t0 + 8;
    attribute({QStringLiteral("mic:com.example.B")});
    // The failed batch leaves A's row open on disk and B's open use without a row id.
    EXPECT_EQ(events().size(), 1);
    EXPECT_FALSE(events()[0].end.has_value());
    EXPECT_FALSE(probe().open().value(Use{Sensor::mic, QStringLiteral("com.example.B")}).event.has_value());

    // Nothing is tried again before half a minute has passed ...
    m_clock.time = t0 + 20;
    probe().tick(m_clock.time);
    EXPECT_EQ(events().size(), 1);
    // ... and then all is written as it happened.
    m_clock.time = t0 + 40;
    probe().tick(m_clock.time);
    const QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.A"));
    EXPECT_EQ(rows[0].end, t0 + 8);
    EXPECT_EQ(rows[1].bundleID, QStringLiteral("com.example.B"));
    EXPECT_EQ(rows[1].start, t0 + 8);
    EXPECT_FALSE(rows[1].end.has_value());
    // After the retry, B's open use points at its new row, so B's end at t0+50 lands on that row.
    EXPECT_EQ(probe().open().value(Use{Sensor::mic, QStringLiteral("com.example.B")}).event, rows[1].id);

    m_clock.time = t0 + 50;
    m_audio.running = false;
    attribute({});
    EXPECT_EQ(events()[1].end, t0 + 50);
    EXPECT_EQ(monitorLines(log, QStringLiteral("A failed write lost")).size(), 1);
}

// With two failed commits and the stop at t0+5, before any half-minute retry, stop itself writes
// A's use with the stop time as its end.
TEST_F(FaultTest, AUseWhoseRowWasLostIsWrittenAtStop)
{
    makeMonitor(true);
    const Date t0 = m_clock.time;
    m_audio.running = true;
    StoreProbe::failCommits(*m_store, 2);
    attribute({QStringLiteral("mic:com.example.A")});
    m_clock.time = t0 + 5;
    m_monitor->stop();
    const QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].start, t0);
    EXPECT_EQ(rows[0].end, t0 + 5);
}

TEST_F(FaultTest, AUsagePullLostWithItsCommitIsTakenInWithTheNextOne)
{
    makeMonitor(true);
    LogCapture log;
    const Date hour = local(2026, 3, 10, 14, 0);
    const QList<NetUsage> first = {
        NetUsage{QStringLiteral("/usr/bin/curl"), QStringLiteral("example.org"), hour, 10, 60'000'000}};
    const QList<NetUsage> second = {
        NetUsage{QStringLiteral("/usr/bin/curl"), QStringLiteral("example.org"), hour, 5, 50'000'000}};

    StoreProbe::failCommits(*m_store, 1);
    probe().ingestUsage(first, MacContext::idle, hour, m_clock.time);
    // The failed commit leaves net_usage empty and posts no notification for bytes that were never
    // stored.
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 0);
    EXPECT_TRUE(m_center.requests().isEmpty());

    m_clock.advance(30);
    probe().ingestUsage(second, MacContext::idle, hour, m_clock.time);
    // The lost pull is folded into the next one: 60,000,000 + 50,000,000 = 110,000,000 bytes out
    // for the hour.
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT bytes_out FROM net_usage")), 110'000'000);
    // The hour crossed the mark once: one upload event, one notification.
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM events WHERE kind = 'network'")), 1);
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT bytes_out FROM events WHERE kind = 'network'")),
              110'000'000);
    // The summed pull yields exactly one upload event and one notification.
    EXPECT_EQ(m_center.requests().size(), 1);
    EXPECT_EQ(monitorLines(log, QStringLiteral("A failed write lost a usage pull")).size(), 1);
}

} // namespace

namespace {

// A 100-day forward jump would put all twenty days of history past the 30-day limit; pruning must
// be skipped rather than delete it.
TEST_F(FaultTest, AJumpOfTheWallClockDeletesNoHistory)
{
    makeMonitor(true);
    // Twenty days of history, kept 30 days.
    m_defaults.setValue(QStringLiteral("keepDays"), 30);
    const Date t0 = m_clock.time;
    for (int day = 20; day >= 1; --day)
        pastUse(QStringLiteral("com.example.A"), Sensor::mic, t0 - day * Day, t0 - day * Day + 60);
    StoreProbe::run(
        *m_store,
        QStringLiteral("INSERT INTO net_usage (app_id, host, hour, bytes_in, bytes_out) VALUES (1, 'h', ?, 1, 1)"),
        {t0 - 3 * Day});
    m_monitor->start();
    ASSERT_EQ(events().size(), 20);

    LogCapture log;
    // A mistaken date: 100 days ahead in one step.
    m_clock.step(100 * Day);
    probe().timerTick();
    EXPECT_EQ(events().size(), 20);
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 1);
    EXPECT_EQ(monitorLines(log, QStringLiteral("Skipped pruning history")).size(), 1);

    // The next day at the wrong date prunes from the newest stored start,
    // not from the clock.
    m_clock.advance(Day);
    probe().timerTick();
    EXPECT_EQ(events().size(), 20);
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 1);

    // Shortening the period from Settings counts back from there too.
    m_monitor->setKeepDays(30);
    // setKeepDays prunes asynchronously, so the test waits up to 5000 ms for pruning() to turn
    // false.
    waitUntil([&] { return !m_monitor->pruning(); }, 5000);
    EXPECT_EQ(events().size(), 20);
}

// For each step the use runs 3 s before the step and 5 s after it, so its row must keep its start
// and last 8 s, whatever the wall clock did in between.
TEST_F(FaultTest, AClockStepWhileAUseIsOpenNeitherStretchesNorInvertsIt)
{
    makeMonitor(true);
    m_monitor->start();
    struct Case
    {
        const char *name;
        double step;
    };
    const Case cases[] = {{"back an hour", -3600}, {"a day ahead", Day}, {"100 days ahead", 100 * Day}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Date start = m_clock.time;
        m_audio.running = true;
        attribute({QStringLiteral("mic:com.example.Rec")});
        m_clock.advance(3);
        probe().timerTick();
        m_clock.step(c.step);
        probe().timerTick();
        m_clock.advance(5);
        m_audio.running = false;
        attribute({});
        const EventRow row = events().last();
        EXPECT_EQ(row.start, start);
        ASSERT_TRUE(row.end.has_value());
        EXPECT_DOUBLE_EQ(*row.end - row.start, 8);
        // A minute's gap keeps the next case's use apart from this one.
        m_clock.advance(60);
    }
}

// After 700 s of reported idleness the span is expected to start 100 s before the check. It ends
// 10 s after that check, less the 1 s of idleness reported then: 100 + 10 − 1 = 109. The hour
// stepped back counts for nothing.
TEST_F(FaultTest, AClockStepWhileIdleNeitherStretchesNorInvertsTheIdleSpan)
{
    makeMonitor(true);
    m_monitor->start();
    m_idle.seconds = 700;
    probe().checkIdle(m_clock.time);
    const Date idleSince = m_clock.time - 100;
    m_clock.step(-3600);
    m_clock.advance(10);
    m_idle.seconds = 1;
    probe().checkIdle(m_clock.time);
    const QList<MacSpan> spans = macStates();
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].start, idleSince);
    ASSERT_TRUE(spans[0].end.has_value());
    EXPECT_DOUBLE_EQ(*spans[0].end - spans[0].start, 109);
}

} // namespace

namespace {

TEST_F(FaultTest, NoUnknownAppWhenTheAttributionEndsATickBeforeTheStream)
{
    makeMonitor(true);
    m_monitor->start();
    const Date t0 = m_clock.time;
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Rec")});
    for (int i = 0; i < 4; ++i) {
        m_clock.advance(2);
        probe().timerTick();
    }
    // The list drops the recorder; its stream is seen ending a tick later.
    const qsizetype posted = m_center.requests().size();
    m_clock.time = t0 + 9;
    attribute({});
    m_clock.time = t0 + 11;
    probe().timerTick();
    m_clock.time = t0 + 12.5;
    m_audio.running = false;
    probe().timerTick();

    QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.Rec"));
    // The use ends where the attribution ended, t0+9, not at t0+12.5; the 3.5 s of stream left
    // over becomes no unknown-app event.
    EXPECT_EQ(rows[0].end, t0 + 9);
    EXPECT_EQ(m_center.requests().size(), posted);

    // A stream that goes on without anyone named is the unknown app's, from
    // where the named use ended, never over it.
    const Date t1 = t0 + 100;
    m_clock.time = t1;
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.Rec")});
    m_clock.time = t1 + 4;
    attribute({});
    // The stream stays on with nobody named for ticks at t1+6, t1+8 and t1+10, long enough for it
    // to be given to the unknown app.
    for (int i = 1; i <= 3; ++i) {
        m_clock.time = t1 + 4 + 2 * i;
        probe().timerTick();
    }
    rows = events();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].bundleID, QStringLiteral("?"));
    EXPECT_EQ(rows[2].start, t1 + 4);
    // The unknown app's use starts no earlier than the named use's end, so the two never overlap.
    EXPECT_GE(rows[2].start, *rows[1].end);
}

} // namespace

namespace {

TEST_F(FaultTest, ADatabaseReplacedOrDeletedUnderTheAppIsFollowedNotOverwritten)
{
    makeMonitor(true);
    m_monitor->start();
    const QString path = m_dir.filePath(QStringLiteral("kivimo.sqlite"));
    const QString backup = m_dir.filePath(QStringLiteral("backup.sqlite"));
    {
        // Builds a second database holding one closed camera use for Old, then closes it when the
        // scope ends so the file can be moved over the live one.
        const std::unique_ptr<Store> old = Store::open(backup);
        const qint64 app = *old->appID(QStringLiteral("com.example.Old"), QStringLiteral("Old"), m_clock.time - Day);
        old->closeEvent(*old->insertUseEvent(app, Sensor::camera, m_clock.time - Day, MacContext::active, {}),
                        m_clock.time - Day + 60);
    }
    const Date t0 = m_clock.time;
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.A")});
    LogCapture log;

    // A backup restored with mv while the app runs.
    ASSERT_EQ(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()), 0);
    m_clock.advance(2);
    probe().timerTick();
    QList<EventRow> rows = events();
    // One tick later the monitor reads the new file: Old's row plus A's open use, written again
    // there with its original start.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.Old"));
    EXPECT_EQ(rows[1].bundleID, QStringLiteral("com.example.A"));
    EXPECT_EQ(rows[1].start, t0);
    EXPECT_FALSE(rows[1].end.has_value());
    m_clock.advance(2);
    m_audio.running = false;
    attribute({});
    // A's end lands on its row in the replacement file.
    EXPECT_EQ(events()[1].end, t0 + 4);
    EXPECT_EQ(monitorLines(log, QStringLiteral("The database file was deleted or replaced")).size(), 1);

    // Deleted: a fresh file takes the use in progress.
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.B")});
    // Removes the database with its WAL and shared-memory files, so no part of it survives.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    m_clock.advance(2);
    probe().timerTick();
    rows = events();
    // The fresh file holds only B's use in progress.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.B"));
    EXPECT_EQ(monitorLines(log, QStringLiteral("The database file was deleted or replaced")).size(), 2);
}

TEST_F(FaultTest, RowsLeftOpenAreClosedOnceADatabaseLockedAtLaunchIsFree)
{
    const QString path = m_dir.filePath(QStringLiteral("kivimo.sqlite"));
    m_store = Store::open(path);
    const qint64 app = *m_store->appID(QStringLiteral("com.example.Crashed"), QStringLiteral("C"), m_clock.time - 600);
    // A row left open, as by a run that never closed it.
    const qint64 left = *m_store->insertUseEvent(app, Sensor::mic, m_clock.time - 600, MacContext::active, {});

    // Another process holds the write lock through the launch.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, so the monitor's start-up attempt to close that row
    // fails and is logged.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    makeMonitor(true);
    m_monitor->start();
    EXPECT_EQ(monitorLines(log, QStringLiteral("Can't close the rows an earlier run left open")).size(), 1);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    m_audio.running = true;
    m_clock.advance(2);
    attribute({QStringLiteral("mic:com.example.Now")});
    // Half a minute later the tick retries closing the left-over row, now that the lock is gone.
    m_clock.advance(30);
    probe().timerTick();
    const QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, left);
    // The left-over row is closed with an end equal to its start.
    EXPECT_EQ(rows[0].end, rows[0].start);
    EXPECT_EQ(rows[1].bundleID, QStringLiteral("com.example.Now"));
    EXPECT_FALSE(rows[1].end.has_value());
    EXPECT_EQ(monitorLines(log, QStringLiteral("Closed the rows an earlier run left open")).size(), 1);
}

TEST_F(FaultTest, ADamagedFileIsReportedByTheCheckAfterOpening)
{
    const QString path = m_dir.filePath(QStringLiteral("kivimo.sqlite"));
    {
        const std::unique_ptr<Store> store = Store::open(path);
        const qint64 app = *store->appID(QStringLiteral("com.example.A"), QStringLiteral("A"), 0);
        // Writing 3000 rows in one batch grows the file and its index over many pages.
        const Store::Batch batch(store.get());
        for (int i = 0; i < 3000; ++i)
            store->insertUseEvent(app, Sensor::mic, 1000.0 + i, MacContext::active, {});
    }
    {
        // Scribbles over one page of the events' index near the end of the file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 page = 4096;
        // Seeks to the second-to-last 4096-byte page and overwrites 64 bytes with 0xff.
        file.seek((file.size() / page - 2) * page);
        file.write(QByteArray(64, '\xff'));
    }
    LogCapture log;
    const std::unique_ptr<Store> store = Store::open(path);
    // Opening still succeeds; only the background check finds the damage, and the test waits up to
    // 10 s for it.
    ASSERT_TRUE(store);
    store->checkInBackground();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const LogCapture::Line &line : log.in(QStringLiteral("store"))) {
                if (line.message.startsWith(QStringLiteral("The database check found problems")))
                    return true;
            }
            return false;
        },
        10000));
}

TEST_F(FaultTest, ALaunchOverAYearOfHistoryPrunesInSlicesBetweenEvents)
{
    m_store = Store::open(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
    m_defaults.setValue(QStringLiteral("keepDays"), 30);
    const qint64 app = *m_store->appID(QStringLiteral("/usr/bin/curl"), QStringLiteral("curl"), 0);
    // A year of usage hours, 30 hosts an hour.
    StoreProbe::run(
        *m_store,
        QStringLiteral(
            "WITH RECURSIVE h(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM h WHERE n < 365 * 24 - 1)\n"
            "INSERT INTO net_usage (app_id, host, hour, bytes_in, bytes_out)\n"
            "SELECT ?, 'host' || k.n, ? - h.n * 3600, 1, 1 FROM h,\n"
            "(WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 29) SELECT n FROM k) k"),
        {app, local(2026, 3, 10, 13, 0)});
    // 8,760 hours × 30 hosts = 262,800 rows, counting back hour by hour from the given hour.
    ASSERT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 365 * 24 * 30);

    makeMonitor(true);
    m_monitor->start();
    // The start left the deletion to the event loop ...
    EXPECT_TRUE(m_monitor->pruning());
    // More than 31 days of rows (22,320) are still there after start, so start returns without
    // deleting everything at once.
    EXPECT_GT(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 31 * 24 * 30);
    const qint64 revision = m_monitor->revision();
    // ... which ends it, and the views hear of it.
    ASSERT_TRUE(waitUntil([&] { return !m_monitor->pruning(); }, 60000));
    const Date cutoff = m_clock.time - 30 * Day;
    EXPECT_EQ(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage WHERE hour < ?"), {cutoff}),
              0);
    // More than 29 days of rows (20,880) remain, so pruning deletes only what is older than the
    // cutoff.
    EXPECT_GT(StoreProbe::integer(*m_store, QStringLiteral("SELECT COUNT(*) FROM net_usage")), 29 * 24 * 30);
    // A higher revision tells views the data changed.
    EXPECT_GT(m_monitor->revision(), revision);
}

} // namespace

namespace {

TEST_F(FaultTest, TheInstallDateOutlivesSettingsThatCannotBeSaved)
{
    m_defaults = MemoryDefaults{};
    makeMonitor(true);
    const Date installed = m_clock.time;
    EXPECT_EQ(m_monitor->installedAt(), installed);

    // Eight days on, the settings come back empty, as they do from a
    // folder they could not be written to.
    m_monitor.reset();
    m_defaults = MemoryDefaults{};
    m_clock.advance(8 * Day);
    makeMonitor(true);
    // With empty settings eight days on, installedAt still returns the first launch's time rather
    // than the new clock.
    EXPECT_EQ(m_monitor->installedAt(), installed);
    m_audio.running = true;
    attribute({QStringLiteral("mic:com.example.New")});
    // An app first seen after that relaunch is still flagged first_time.
    EXPECT_EQ(events().last().reasons, QStringLiteral("first_time"));
}

} // namespace
