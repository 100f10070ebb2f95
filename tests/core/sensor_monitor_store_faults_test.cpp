// SPDX-License-Identifier: MIT
// The log under a failing disk, a rolled-back transaction, another program's
// lock and a restored backup: every batch all or nothing, written once.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/mount.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include "support/log_capture.h"
#include "support/sensor_monitor_fixture.h"

namespace {

// Seconds in a day; the tests subtract multiples of it from the fake clock to backdate the install
// date and old rows.
constexpr double Day = 86400;

// Puts the monitor's store under failures (rolled-back triggers, failing commits, a full disk, a
// foreign lock, a swapped file) and checks each batch is kept until it can be written, then
// written exactly once.
class StoreFaultTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // The install date is set thirty days back before any monitor exists; as
        // ALaterStartKeepsTheInstallDate shows, start keeps a stored value instead of stamping its
        // own.
        m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 30 * Day);
    }

    // The monitor's database file in the fixture's folder; the lock test opens a second connection
    // on it and the backup test renames files onto it.
    QString path() const { return m_dir.filePath(QStringLiteral("kivimo.sqlite")); }

    // Counts the captured lines of one category whose message begins with the given text, so a
    // test can pin how often a failure was reported: two "SQL failed …" lines in "store" give 2, a
    // silent category gives 0.
    static qsizetype linesStarting(const LogCapture &log, const QString &category, const QString &starting)
    {
        qsizetype found = 0;
        for (const LogCapture::Line &line : log.in(category))
            found += line.message.startsWith(starting) ? 1 : 0;
        return found;
    }

    // Runs a query through StoreProbe on the monitor's store; the SQL must yield a single integer.
    qint64 integer(const char *sql) { return StoreProbe::integer(*m_store, QString::fromUtf8(sql)); }
    // A failing ASSERT here returns only from this helper, not from the test, and the failed SQL
    // text is printed with the failure.
    void exec(const char *sql) { ASSERT_TRUE(StoreProbe::run(*m_store, QString::fromUtf8(sql))) << sql; }

    // What the store holds of the usage, in its rows and in its per-hour sums.
    qint64 storedBytes() { return integer("SELECT COALESCE(SUM(bytes_out), 0) FROM net_usage"); }
    // The per-hour sums; equal to storedBytes after every step, this shows the rows and their sums
    // were written or lost together.
    qint64 summedBytes() { return integer("SELECT COALESCE(SUM(bytes_out), 0) FROM net_hours"); }

    // Every use with its one row: (bundle, kind) -> rows, and none running.
    void expectOneEndedRowEach(const QStringList &uses, Date start, Date end)
    {
        // Rows are gathered as "bundle:kind" so duplicates show up: two rows for one use read
        // "com.example.A:mic com.example.A:mic" and no longer match the expected list.
        const QList<EventRow> rows = events();
        QStringList found;
        for (const EventRow &row : rows) {
            found << row.bundleID + u':' + row.kind;
            EXPECT_EQ(row.start, start) << row.bundleID.toStdString();
            EXPECT_EQ(row.end, std::optional<Date>(end)) << row.bundleID.toStdString();
        }
        // Both lists are sorted because the order of rows is not part of what is checked.
        found.sort();
        QStringList expected = uses;
        expected.sort();
        EXPECT_EQ(found.join(u' ').toStdString(), expected.join(u' ').toStdString());
    }
};

// Every usage record built here is stamped with this hour, so all of them land in one net_hours
// bucket.
const Date Hour = 1773144000; // 2026-03-10 14:00 Helsinki

// One record per program path, all to one host in Hour with the given outgoing bytes: programs(3,
// 2000) hands over 6000 bytes across three rows.
QList<NetUsage> programs(int count, qint64 bytes)
{
    QList<NetUsage> records;
    for (int i = 0; i < count; ++i)
        records << NetUsage{QStringLiteral("/usr/bin/program%1").arg(i), QStringLiteral("example.org"), Hour, 1, bytes};
    return records;
}

TEST_F(StoreFaultTest, APullRolledBackMidwayIsTakenInOnceWhole)
{
    makeMonitor(true);
    // The second of three records takes the whole transaction down, as a
    // full disk or an I/O error does.
    exec(
        "CREATE TRIGGER fault BEFORE INSERT ON net_usage WHEN (SELECT COUNT(*) FROM net_usage) = 1\n"
        "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END");
    // The capture starts before the failing pull so the store's and the monitor's reports of it
    // are counted.
    LogCapture log;
    // The trigger fires on the second insert, when one row exists, and RAISE(ROLLBACK) also undoes
    // the first; nothing of the three records remains in either table.
    probe().ingestUsage(programs(3, 2000), MacContext::active, SensorMonitor::DistantFuture, m_clock.time);
    EXPECT_EQ(storedBytes(), 0);
    EXPECT_EQ(summedBytes(), 0);

    // With the trigger gone, an empty pull 30 s later is enough to write the held batch: 3 × 2000
    // = 6000 bytes in three rows, not six, and one failure line in each category.
    exec("DROP TRIGGER fault");
    m_clock.advance(30);
    probe().ingestUsage(QList<NetUsage>{}, MacContext::active, SensorMonitor::DistantFuture, m_clock.time);
    EXPECT_EQ(storedBytes(), 6000);
    EXPECT_EQ(summedBytes(), 6000);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM net_usage"), 3);
    EXPECT_EQ(linesStarting(log, QStringLiteral("store"), QStringLiteral("SQL failed")), 1);
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("A failed write lost a usage pull")), 1);
}

TEST_F(StoreFaultTest, LostUsesRolledBackMidRewriteGetOneRowEachAndEveryRowEnds)
{
    makeMonitor(true);
    LogCapture log;
    const Date t0 = m_clock.time;
    // Three uses begin in a batch whose commit fails, and so does the
    // first try to write them again.
    StoreProbe::failCommits(*m_store, 2);
    m_audio.running = true;
    m_camera.running = true;
    const QStringList uses = {QStringLiteral("mic:com.example.A"), QStringLiteral("mic:com.example.B"),
                              QStringLiteral("cam:com.example.C")};
    attribute(uses);
    // Both injected commit failures were used up inside attribute, the batch and its first
    // rewrite, so no row has landed yet.
    ASSERT_EQ(StoreProbe::failingCommits(), 0);
    ASSERT_TRUE(events().isEmpty());

    // The next try loses its transaction at its second row, whichever use
    // that is.
    exec(
        "CREATE TRIGGER fault BEFORE INSERT ON events WHEN (SELECT COUNT(*) FROM events) = 1\n"
        "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END");
    // This tick retries the lost uses; the trigger rolls back at the second insert, taking the
    // first with it, so the table stays empty.
    m_clock.time = t0 + 30;
    probe().tick(m_clock.time);
    EXPECT_TRUE(events().isEmpty());

    exec("DROP TRIGGER fault");
    m_clock.time = t0 + 60;
    // The retry without the trigger writes all three rows, and no open use is left marked unsaved.
    probe().tick(m_clock.time);
    EXPECT_EQ(events().size(), 3);
    for (const SensorMonitor::OpenUse &entry : probe().open())
        EXPECT_FALSE(entry.unsaved);

    m_clock.time = t0 + 70;
    m_audio.running = false;
    m_camera.running = false;
    // Ending every use at t0 + 70 must close the rows written at t0 + 60: each keeps start t0, the
    // moment the use began, and ends at t0 + 70, one row per use.
    attribute({});
    expectOneEndedRowEach({QStringLiteral("com.example.A:mic"), QStringLiteral("com.example.B:mic"),
                           QStringLiteral("com.example.C:camera")},
                          t0, t0 + 70);
    // Three failed writes produce one loss notice and one rewrite notice, not one per attempt.
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("A failed write lost")), 1);
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("The lost uses are written again")), 1);
}

// A tmpfs of its own, mounted over a folder for the life of the object.
class SmallDisk
{
public:
    // Creates the folder, then mounts a 24 MB tmpfs over it; mount returns 0 on success and
    // usually needs root, so a failure leaves m_mounted false and the test skips.
    explicit SmallDisk(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=24m") == 0;
    }
    // MNT_DETACH unmounts lazily, so it goes through even while the store still holds the database
    // file open.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // Not copyable: a copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

private:
    // The folder in the file system's encoding, kept as bytes for the C calls.
    QByteArray m_folder;
    bool m_mounted = false;
};

TEST_F(StoreFaultTest, APullThatFillsTheDiskMidwayIsKeptWholeAndWrittenOnceThereIsRoom)
{
    const QString folder = m_dir.filePath(QStringLiteral("small"));
    // The mount lasts until the end of the test body.
    const SmallDisk disk(folder);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // The fixture's store is replaced by one on the small disk before the monitor is made, so
    // every write of the monitor goes there.
    m_store = Store::open(folder + QStringLiteral("/kivimo.sqlite"));
    ASSERT_TRUE(m_store);
    makeMonitor(true);

    // Everything but a little room goes to another file.
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'x');
    // Appends 64 KiB blocks until a write or a flush falls short, that is until the tmpfs is full.
    while (filler.write(block) == block.size() && filler.flush()) {}
    filler.close();
    // Hands back 512 KiB, room for the store to begin its transaction but not for 40000 rows; the
    // max keeps the size from going below zero.
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - 512 * 1024)));

    // Far more than the page cache holds, so the disk fills mid-transaction.
    QList<NetUsage> records;
    // Fifty programs, each record to its own host and worth 1 to 7 bytes in turn, so none merge
    // into one row.
    for (int i = 0; i < 40000; ++i)
        records << NetUsage{QStringLiteral("/usr/bin/program%1").arg(i % 50),
                            QStringLiteral("host%1.example.org").arg(i), Hour, 2, 1 + i % 7};
    // The total the store must hold once the disk has room again.
    qint64 handedOver = 0;
    for (const NetUsage &record : std::as_const(records))
        handedOver += record.bytesOut;

    LogCapture log;
    probe().ingestUsage(records, MacContext::idle, Hour, m_clock.time);
    EXPECT_EQ(storedBytes(), 0);
    // It failed part-way, not at its commit.
    ASSERT_EQ(log.in(QStringLiteral("store")).size(), 1);
    EXPECT_FALSE(log.in(QStringLiteral("store"))[0].message.endsWith(QStringLiteral(" in COMMIT")))
        << log.in(QStringLiteral("store"))[0].message.toStdString();
    // A pull while the disk is still full waits behind it, unlogged.
    m_clock.advance(30);
    // This pull is held behind the first batch; the one "SQL failed" line counted at the end shows
    // it did not try the full disk again.
    probe().ingestUsage(programs(1, 5), MacContext::idle, Hour, m_clock.time);
    EXPECT_EQ(storedBytes(), 0);

    // Freeing the filler makes room; the next pull writes both held batches: handedOver + 5 bytes
    // in 40000 + 1 rows.
    ASSERT_TRUE(filler.remove());
    m_clock.advance(30);
    probe().ingestUsage(QList<NetUsage>{}, MacContext::idle, Hour, m_clock.time);
    EXPECT_EQ(storedBytes(), handedOver + 5);
    EXPECT_EQ(summedBytes(), handedOver + 5);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM net_usage"), 40001);
    EXPECT_EQ(linesStarting(log, QStringLiteral("store"), QStringLiteral("SQL failed")), 1);
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("A failed write lost a usage pull")), 1);
}

TEST_F(StoreFaultTest, AnotherProgramsLockCostsTheGuiThreadLittleAndLosesNothing)
{
    // act runs while another connection holds the write lock; check runs after that lock is
    // released, with the log captured during act.
    struct Case
    {
        const char *name;
        // What the monitor does while the lock is held, and after.
        std::function<void()> act;
        std::function<void(const LogCapture &)> check;
    };
    const Date t0 = m_clock.time;
    const Case cases[] = {
        {"a pull of five new programs",
         [&] { probe().ingestUsage(programs(5, 100), MacContext::active, SensorMonitor::DistantFuture, t0); },
         [&](const LogCapture &log) {
             probe().ingestUsage(QList<NetUsage>{}, MacContext::active, SensorMonitor::DistantFuture, t0 + 30);
             EXPECT_EQ(storedBytes(), 500);
             EXPECT_EQ(summedBytes(), 500);
             EXPECT_EQ(
                 linesStarting(log, QStringLiteral("monitor"), QStringLiteral("A failed write lost a usage pull")), 1);
         }},
        {"a tick that starts a use",
         [&] {
             m_audio.running = true;
             attribute({QStringLiteral("mic:com.example.A")});
             // Told at once, as a use is whether or not its row is written yet.
             EXPECT_EQ(m_center.requests().size(), 1);
         },
         [&](const LogCapture &log) {
             // The tick at t0 + 30 comes after the lock is gone and writes the held row; ending
             // the use at t0 + 40 then closes that same row.
             m_clock.time = t0 + 30;
             probe().tick(m_clock.time);
             m_clock.time = t0 + 40;
             m_audio.running = false;
             attribute({});
             expectOneEndedRowEach({QStringLiteral("com.example.A:mic")}, t0, t0 + 40);
             EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("A failed write lost")), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh world with the clock, install date and monitor rebuilt, so
        // rows from the first case cannot satisfy the second.
        resetWorld();
        m_clock.time = t0;
        m_defaults.setValue(QStringLiteral("installedAt"), t0 - 30 * Day);
        makeMonitor(true);

        // A sqlite3 shell left in a transaction.
        sqlite3 *other = nullptr;
        // A second connection through the SQLite C API on the monitor's database file.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, so every write of the store waits and then
        // fails with SQLITE_BUSY until it is released.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        LogCapture log;
        // lockWaitedMs only grows, so the difference is this case's wait alone.
        const qint64 waitedBefore = StoreProbe::lockWaitedMs(*m_store);
        c.act();
        const qint64 waited = StoreProbe::lockWaitedMs(*m_store) - waitedBefore;
        // The lock was waited for, within the store's budget, once.
        EXPECT_GT(waited, 0);
        // The wait is bounded by Store::LockWaitMs, which caps how long a write can block the
        // calling thread.
        EXPECT_LE(waited, Store::LockWaitMs);
        EXPECT_TRUE(events().isEmpty());
        EXPECT_EQ(storedBytes(), 0);
        // Committing the empty transaction only releases the lock.
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        c.check(log);
        // The lock cost exactly one store failure in each case.
        EXPECT_EQ(linesStarting(log, QStringLiteral("store"), QStringLiteral("SQL failed")), 1);
    }
}

TEST_F(StoreFaultTest, ABackupRestoredWithItsLogKeepsEveryRow)
{
    makeMonitor(true);
    m_monitor->start();
    const Date t0 = m_clock.time;
    m_audio.running = true;
    // An open use, so the live database holds an unended row when its file is replaced.
    attribute({QStringLiteral("mic:com.example.A")});

    // A file-level copy of a live database: the main file and its log,
    // which holds the newest rows.
    const QString live = m_dir.filePath(QStringLiteral("live.sqlite"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.sqlite"));
    {
        // A second database written by its own Store; the copies are made while it is still open,
        // so the newest rows are still in its -wal file, which the size check confirms.
        const std::unique_ptr<Store> store = Store::open(live);
        const qint64 app = *store->appID(QStringLiteral("com.example.Old"), QStringLiteral("Old"), t0 - Day);
        // A closed camera use by another app, a day old, which exists only in the copied files.
        store->closeEvent(*store->insertUseEvent(app, Sensor::camera, t0 - Day, MacContext::active, {}), t0 - Day + 60);
        ASSERT_TRUE(QFile::copy(live, copy));
        ASSERT_TRUE(QFile::copy(live + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        ASSERT_GT(QFile(copy + QStringLiteral("-wal")).size(), 0);
    }

    LogCapture log;
    // The log is moved into place before the main file, so the main file never sits at the
    // monitor's path without it.
    for (const char *suffix : {"-wal", ""}) {
        ASSERT_EQ(std::rename(QFile::encodeName(copy + QLatin1String(suffix)).constData(),
                              QFile::encodeName(path() + QLatin1String(suffix)).constData()),
                  0);
    }
    m_clock.advance(2);
    // On this timer tick the monitor reports the file as deleted, takes up the restored one with
    // its log, and moves the open use into it: the old camera row first, then A's use still
    // starting at t0.
    probe().timerTick();
    const QList<EventRow> rows = events();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("com.example.Old"));
    EXPECT_EQ(rows[0].end, t0 - Day + 60);
    EXPECT_EQ(rows[1].bundleID, QStringLiteral("com.example.A"));
    EXPECT_EQ(rows[1].start, t0);
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("The database file was deleted")), 1);
    // Nothing was lost: the open use was only moved into the restored file.
    EXPECT_EQ(linesStarting(log, QStringLiteral("monitor"), QStringLiteral("The lost uses are written again")), 0);

    // What the restored file holds survives its next opening too.
    m_monitor->stop();
    m_monitor.reset();
    m_store.reset();
    m_store = Store::open(path());
    ASSERT_TRUE(m_store);
    EXPECT_EQ(events().size(), 2);
    EXPECT_EQ(StoreProbe::rows(*m_store, QStringLiteral("PRAGMA integrity_check")),
              (QList<QVariantList>{{QStringLiteral("ok")}}));
}

TEST_F(StoreFaultTest, TheStartSaysItClosedLeftOpenRowsOnlyWhenThereWereSome)
{
    struct Case
    {
        const char *name;
        bool crashed;
        qsizetype lines;
    };
    // A fresh database has nothing left open and logs nothing; one left-open row from an earlier
    // run logs one line.
    const Case cases[] = {{"a new database", false, 0}, {"after a crash", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        makeMonitor(true);
        if (c.crashed) {
            const qint64 app = *m_store->appID(QStringLiteral("com.example.A"), QStringLiteral("A"), m_clock.time);
            // A use inserted and never closed, as a run that crashed mid-use leaves it.
            m_store->insertUseEvent(app, Sensor::mic, m_clock.time - 60, MacContext::active, {});
        }
        LogCapture log;
        m_monitor->start();
        EXPECT_EQ(
            linesStarting(log, QStringLiteral("monitor"), QStringLiteral("Closed the rows an earlier run left open")),
            c.lines);
        // Either way, start leaves no event with ended_at NULL.
        EXPECT_EQ(integer("SELECT COUNT(*) FROM events WHERE ended_at IS NULL"), 0);
        m_monitor->stop();
    }
}

} // namespace
