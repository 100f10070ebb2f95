// SPDX-License-Identifier: MIT
// What the store adds for speed (indexes, the per-hour sums, batched writes)
// changes no result, survives a crash and reaches files made without it.
#include <algorithm>
#include <csignal>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "support/memory_defaults.h"

namespace {

constexpr Date Hour = 3600;
constexpr Date Day = 86400;
constexpr Date Base = 1'767'225'600; // 2026-01-01 00:00 UTC

// The statement the windows' network hours are defined by, as first written:
// it sums net_usage itself instead of reading the per-hour sums.
const char DefiningNetHours[] =
    "SELECT apps.bundle_id, apps.name, n.hour, SUM(n.bytes_in), SUM(n.bytes_out), COUNT(*),\n"
    "  (SELECT host FROM net_usage m WHERE m.app_id = n.app_id AND m.hour = n.hour ORDER BY m.bytes_out DESC LIMIT "
    "1),\n"
    "  (SELECT MIN(e.started_at) FROM events e WHERE e.app_id = n.app_id AND e.kind = 'network' AND e.flagged = 1\n"
    "          AND e.started_at >= n.hour AND e.started_at < n.hour + 3600) AS busted\n"
    "FROM net_usage n JOIN apps ON apps.id = n.app_id\n"
    "WHERE n.hour >= ?\n"
    "GROUP BY n.app_id, n.hour\n"
    "HAVING SUM(n.bytes_in) + SUM(n.bytes_out) >= 1000000 OR busted IS NOT NULL\n"
    "ORDER BY n.hour DESC";

// The count of apps per sensor as first written, over net_usage itself.
const char DefiningActiveCounts[] =
    "SELECT kind, COUNT(DISTINCT app_id) FROM events WHERE kind != 'network' AND COALESCE(ended_at, 1e12) >= ? GROUP "
    "BY kind\n"
    "UNION ALL\n"
    "SELECT 'network', COUNT(DISTINCT app_id) FROM net_usage JOIN apps ON apps.id = net_usage.app_id\n"
    "WHERE hour >= ? AND bundle_id != ? AND bundle_id NOT LIKE '/%'";

// The per-hour sums as net_usage holds them, and as the store keeps them.
const char SumsFromUsage[] =
    "SELECT hour, app_id, SUM(bytes_in), SUM(bytes_out), COUNT(*) FROM net_usage "
    "GROUP BY hour, app_id ORDER BY hour, app_id";
const char KeptSums[] = "SELECT hour, app_id, bytes_in, bytes_out, servers FROM net_hours ORDER BY hour, app_id";

const QStringList SpeedObjects{"index events_app_kind",    "index events_open_flags", "index events_reach",
                               "index net_usage_app_hour", "table net_hours",         "trigger net_hours_insert",
                               "trigger net_hours_add",    "trigger net_hours_move",  "trigger net_hours_delete"};

QStringList speedObjectsIn(Store &store)
{
    QStringList found;
    for (const QVariantList &row :
         StoreProbe::rows(store,
                          QStringLiteral("SELECT type, name FROM sqlite_master WHERE name IN ('events_app_kind', "
                                         "'events_open_flags', 'events_reach', 'net_usage_app_hour', 'net_hours', "
                                         "'net_hours_insert', 'net_hours_add', 'net_hours_move', 'net_hours_delete')")))
        found << row[0].toString() + u' ' + row[1].toString();
    std::sort(found.begin(), found.end());
    return found;
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Within one hour the order is SQLite's: sort each hour's rows by app.
QList<NetHour> byHourThenApp(QList<NetHour> hours)
{
    std::stable_sort(hours.begin(), hours.end(), [](const NetHour &a, const NetHour &b) {
        return a.hour != b.hour ? a.hour > b.hour : a.bundleID < b.bundleID;
    });
    return hours;
}

class StoreSpeed : public StoreFixture
{
protected:
    // Usage with ties in bytes sent, repeated reports of one row, quiet and
    // busy hours, Busted uploads on hour edges, and path and "?" apps.
    void fill(std::mt19937_64 &random)
    {
        QList<qint64> apps;
        for (const char *bundle : {"?", "/usr/bin/curl", "org.example.a", "org.example.b", "org.example.c"})
            apps << app(QString::fromLatin1(bundle));
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int i = 0; i < 1500; ++i) {
            const Date hour = Base + pick(72) * Hour;
            const qint64 bytes = pick(4) == 0 ? 500 : qint64(pick(2'000'000));
            usage(apps[pick(apps.size())], QStringLiteral("h%1").arg(pick(6)), hour, qint64(pick(3) * 100'000), bytes);
        }
        for (int i = 0; i < 40; ++i) {
            const Date start = Base + pick(73) * Hour + (pick(3) == 0 ? 0 : pick(3600));
            upload(apps[pick(apps.size())], start, start + 60, 100'000'000, QStringLiteral("up"));
        }
        use(apps[2], Sensor::mic, Base + 5 * Hour, Base + 6 * Hour);
        use(apps[3], Sensor::camera, Base + 30 * Hour);
    }

    void expectSameNetHours()
    {
        for (const Date since : {Base - Day, Base, Base + 10 * Hour, Base + 71 * Hour, Base + 100 * Hour}) {
            SCOPED_TRACE(since);
            const QList<NetHour> defined = StoreProbe::netHours(store(), QString::fromUtf8(DefiningNetHours), {since});
            EXPECT_EQ(byHourThenApp(store().netHoursSince(since)), byHourThenApp(defined));
            QMap<Sensor, qint64> counts;
            for (const QVariantList &row :
                 StoreProbe::rows(store(), QString::fromUtf8(DefiningActiveCounts), {since, since, UnattributedID}))
                counts.insert(*parseRaw<Sensor>(row[0].toString()), row[1].toLongLong());
            EXPECT_EQ(store().activeCounts(since), counts);
            if (since == Base - Day) {
                EXPECT_GT(defined.size(), 50);
            }
        }
        EXPECT_EQ(StoreProbe::rows(store(), QString::fromUtf8(KeptSums)),
                  StoreProbe::rows(store(), QString::fromUtf8(SumsFromUsage)));
    }
};

TEST_F(StoreSpeed, NetHoursGiveTheDefiningStatementsRowsThroughEveryWrite)
{
    std::mt19937_64 random(7);
    fill(random);
    expectSameNetHours();

    // Pruning, then the launch repair, lose the same rows from the sums.
    store().deleteHistory(Base + 20 * Hour + 1);
    expectSameNetHours();
    MemoryDefaults defaults;
    store().repairAtLaunch(Base + 90 * Day + 40 * Hour, defaults);
    expectSameNetHours();

    // A row moved to another app or hour, as no statement of the program does.
    ASSERT_TRUE(StoreProbe::run(store(), QStringLiteral("UPDATE net_usage SET hour = hour + 1800 WHERE host = 'h1'")));
    ASSERT_TRUE(StoreProbe::run(store(),
                                QStringLiteral("UPDATE net_usage SET app_id = ? WHERE host = 'h2' AND app_id = "
                                               "(SELECT id FROM apps WHERE bundle_id = 'org.example.a')"),
                                {app(QStringLiteral("org.example.d"))}));
    expectSameNetHours();
    EXPECT_TRUE(StoreProbe::run(store(), QStringLiteral("DELETE FROM net_usage")));
    EXPECT_EQ(StoreProbe::integer(store(), QStringLiteral("SELECT COUNT(*) FROM net_hours")), 0);
}

TEST_F(StoreSpeed, AFileWithOnlyTheSchemaGainsIndexesAndSumsAndKeepsEveryRow)
{
    std::mt19937_64 random(11);
    fill(random);
    // Back to what a build without them wrote.
    for (const QString &object : SpeedObjects) {
        const QStringList kindAndName = object.split(u' ');
        ASSERT_TRUE(
            StoreProbe::run(store(), QStringLiteral("DROP %1 %2").arg(kindAndName[0].toUpper(), kindAndName[1])));
    }
    ASSERT_TRUE(speedObjectsIn(store()).isEmpty());
    usage(app(QStringLiteral("org.example.a")), QStringLiteral("late"), Base + 80 * Hour, 5, 7'000'000);
    const char *const tables[] = {"apps", "events", "mac_states", "app_rules", "net_usage"};
    QList<QList<QVariantList>> before;
    for (const char *table : tables)
        before << StoreProbe::rows(store(),
                                   QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
    m_store.reset();

    m_store = Store::open(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
    ASSERT_TRUE(m_store);
    EXPECT_EQ(speedObjectsIn(store()), sorted(SpeedObjects));
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(
            StoreProbe::rows(store(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(tables[i]))),
            before[i])
            << tables[i];
    expectSameNetHours();
    EXPECT_EQ(StoreProbe::rows(store(), QStringLiteral("PRAGMA integrity_check")),
              (QList<QVariantList>{{QStringLiteral("ok")}}));
}

// A child writes bursts the way the monitor does (running uses, usage, Mac
// states, each burst in one batch) until it is killed with SIGKILL.
TEST_F(StoreSpeed, AKillDuringABurstOfWritesLeavesAnIntactFileThatTheNextLaunchRepairs)
{
    const QString path = m_dir.filePath(QStringLiteral("kivimo.sqlite"));
    m_store.reset();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto store = Store::open(path);
        if (!store)
            _exit(2);
        const qint64 appID =
            store->appID(QStringLiteral("org.example.writer"), QStringLiteral("Writer"), Base).value_or(-1);
        for (qint64 burst = 0;; ++burst) {
            const Store::Batch batch(store.get());
            store->insertUseEvent(appID, Sensor::mic, Base + burst, MacContext::active, {});
            store->openMacState(MacState::idle, Base + burst);
            for (int row = 0; row < 300; ++row)
                store->addNetUsage(appID, QStringLiteral("h%1").arg(row), Base + (burst % 50) * Hour, 10, 20);
            if (burst == 3) {
                // The parent kills from here on, in the middle of some burst.
                const char byte = 1;
                if (write(ready[1], &byte, 1) != 1)
                    _exit(3);
            }
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    m_store = Store::open(path);
    ASSERT_TRUE(m_store);
    EXPECT_EQ(StoreProbe::rows(store(), QStringLiteral("PRAGMA integrity_check")),
              (QList<QVariantList>{{QStringLiteral("ok")}}));
    // Whole bursts only: every committed use has its Mac state and its usage.
    const qint64 uses = count("SELECT COUNT(*) FROM events WHERE ended_at IS NULL");
    EXPECT_GE(uses, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mac_states WHERE ended_at IS NULL"), uses);
    EXPECT_EQ(count("SELECT SUM(bytes_out) FROM net_usage"), uses * 300 * 20);
    EXPECT_EQ(StoreProbe::rows(store(), QString::fromUtf8(KeptSums)),
              StoreProbe::rows(store(), QString::fromUtf8(SumsFromUsage)));

    MemoryDefaults defaults;
    store().repairAtLaunch(Base + Day, defaults);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE ended_at IS NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mac_states WHERE ended_at IS NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE ended_at = started_at"), uses);
}

} // namespace
