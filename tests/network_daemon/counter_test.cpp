// SPDX-License-Identifier: MIT
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include "link/net_usage.h"
#include "network_daemon/counting/counter.h"
#include "support/log_capture.h"

namespace {

// 2026-03-02 10:00:00 UTC.
constexpr double TenOClock = 1772445600;

// Fixture: a Counter whose clock reads the `now` field and whose path lookup counts its calls in
// `lookups`, so each test moves time by hand and can see whether a path came from the cache. `now`
// starts ten minutes into the hour at TenOClock, so counts land in the TenOClock bucket unless a
// test moves the clock.
class CounterTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so `now` and `lookups` are already set by the time
    // the callbacks can run; the lambdas capture `this` and read them at each call.
    CounterTest()
        : counter([this] { return now; }, QTimeZone::utc(),
                  [this](quint32 pid, quint32, int &error) -> std::optional<QString> {
                      // Every call counts, whether it fails or not.
                      ++lookups;
                      // Pids of 1000 and up fail with ESRCH, which the counter logs as "errno 3";
                      // lower pids always succeed.
                      if (pid >= 1000) {
                          error = ESRCH;
                          return std::nullopt;
                      }
                      // A pid maps to "/app/<pid>", e.g. pid 2 gives "/app/2", so a record's path
                      // shows which pid it came from.
                      return QStringLiteral("/app/%1").arg(pid);
                  })
    {
    }

    // `id` tells flows apart, `pid` chooses the program through the audit token, and `address`
    // becomes the record's host.
    static FilterFlow flow(int id, quint32 pid = 1, const QString &address = QStringLiteral("192.0.2.1"))
    {
        return FilterFlow{QByteArray::number(id), auditTokenForPid(pid), QString(), address};
    }

    // Drains everything, with no taker given. A decode failure fails the test but still returns an
    // empty list, so the caller can go on.
    QList<NetUsage> take()
    {
        const std::optional<QList<NetUsage>> usage = decodeUsage(counter.take());
        EXPECT_TRUE(usage);
        return usage.value_or(QList<NetUsage>{});
    }

    double now = TenOClock + 600;
    int lookups = 0;
    Counter counter;
};

TEST_F(CounterTest, AFlowNeverSeenOpenCountsItsWholeLifeAndIsRecorded)
{
    // The last argument is "closed": false keeps the flow. A flow first seen here counts all of
    // 100/40, since nothing was stored before.
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(counter.flowCount(), 1);
    EXPECT_EQ(take(), (QList<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 100, 40}}));
    // A take drains its records, so the same counts are never handed out twice.
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(CounterTest, RepeatedAndLowerCountsAddNothingButKeepTheFlowFresh)
{
    counter.open(flow(1));
    counter.update(flow(1), 100, 40, false);
    take();
    // Counts are cumulative: the repeat at 100/40 and the lower 50/10 add nothing, yet they still
    // count as activity.
    now += Counter::RecentSeconds - 10;
    counter.update(flow(1), 100, 40, false);
    counter.update(flow(1), 50, 10, false);
    EXPECT_TRUE(take().isEmpty());
    // This is RecentSeconds + 10 after the first update but only 20 after the repeat.
    now += 20;
    // Still there: the repeat refreshed it, and its stored counts stayed high.
    EXPECT_EQ(counter.flowCount(), 1);
    // Only 101 - 100 = 1 byte in is new. Had the lower 50/10 replaced the stored counts, the delta
    // would have been 51/30.
    counter.update(flow(1), 101, 40, false);
    const QList<NetUsage> usage = take();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.at(0).bytesIn, 1);
    EXPECT_EQ(usage.at(0).bytesOut, 0);
}

TEST_F(CounterTest, AClosedOrLongQuietFlowThatReportsAgainStartsFromZero)
{
    // Closed at first sight, it counts 100/40 and is dropped at once. Reporting 100 again starts
    // from zero, so the hour holds 200.
    counter.update(flow(1), 100, 40, true);
    EXPECT_EQ(counter.flowCount(), 0);
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(take().at(0).bytesIn, 200);

    // RecentSeconds of silence, reached exactly, is enough for the drain to forget the flow, so
    // the next 100 counts whole.
    now += Counter::RecentSeconds;
    EXPECT_TRUE(take().isEmpty()); // the drain drops the quiet flow
    EXPECT_EQ(counter.flowCount(), 0);
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(take().at(0).bytesIn, 100);
}

TEST_F(CounterTest, BytesGoToTheHourTheyAreReportedInAndFlowsShareABucket)
{
    // The last second of the 10:00 hour. Flows 1 and 2 share program and host, so they sum to
    // 15/1. Another pid or another host gets its own record.
    now = TenOClock + 3599;
    counter.update(flow(1), 10, 0, false);
    counter.update(flow(2), 5, 1, false);
    counter.update(flow(3, 2), 7, 0, false);
    counter.update(flow(4, 1, QStringLiteral("192.0.2.2")), 3, 0, false);
    // Flow 1 went from 10 to 30; the delta of 20 goes wholly to the hour it is reported in, with
    // none split back into the earlier hour.
    now = TenOClock + 3601;
    counter.update(flow(1), 30, 0, false);
    const QList<NetUsage> taken = take();
    // A set, so the check does not depend on the order of records.
    const QSet<NetUsage> usage(taken.begin(), taken.end());
    EXPECT_EQ(usage,
              (QSet<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 15, 1},
                              {QStringLiteral("/app/2"), QStringLiteral("192.0.2.1"), TenOClock, 7, 0},
                              {QStringLiteral("/app/1"), QStringLiteral("192.0.2.2"), TenOClock, 3, 0},
                              {QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock + 3600, 20, 0}}));
}

TEST_F(CounterTest, FindsTheHourOfTheLocalClock)
{
    // India is 5:30 ahead of UTC: its hours begin at half past in UTC.
    const QTimeZone india(QByteArrayLiteral("Asia/Kolkata"));
    ASSERT_TRUE(india.isValid());
    // 10:10 UTC is 15:40 in India, whose hour began at 15:30 local = 09:30 UTC = TenOClock - 1800.
    // At 10:40 UTC (16:10 local) the hour began at 10:30 UTC = TenOClock + 1800. Fractions of a
    // second are dropped, so UTC gives TenOClock.
    EXPECT_EQ(Counter::hourStart(TenOClock + 600, india), TenOClock - 1800);
    EXPECT_EQ(Counter::hourStart(TenOClock + 2400, india), TenOClock + 1800);
    EXPECT_EQ(Counter::hourStart(TenOClock + 2400.5, QTimeZone::utc()), TenOClock);
}

TEST(CounterHours, KeepTheLocalHoursAcrossDaylightSavingChanges)
{
    // Berlin springs forward at 01:00 UTC on 2026-03-29 and falls back at
    // 01:00 UTC on 2026-10-25; each local hour starts at a whole UTC hour.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    ASSERT_TRUE(berlin.isValid());
    for (const double transition : {1774746000.0, 1792890000.0}) {
        // Cumulative counts 1, 2, 4, 8, 16 give deltas 1, 1, 2, 4, 8. The hour before the change
        // holds 1 + 1 = 2, the hour from the change holds 2 + 4 = 6, and the next hour 8.
        double now = transition - 1800;
        // Only three arguments: the first-regular-uid parameter keeps its default. The lookup
        // always gives "/app".
        Counter counter([&] { return now; }, berlin, [](quint32, quint32, int &) { return QStringLiteral("/app"); });
        const FilterFlow flow{"1", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1")};
        counter.update(flow, 1, 0, false);
        now = transition - 1;
        counter.update(flow, 2, 0, false);
        now = transition + 1;
        counter.update(flow, 4, 0, false);
        now = transition + 3599;
        counter.update(flow, 8, 0, false);
        now = transition + 3600;
        counter.update(flow, 16, 0, false);
        const std::optional<QList<NetUsage>> usage = decodeUsage(counter.take());
        ASSERT_TRUE(usage);
        // Summed by hour, since only the hour boundaries are under test.
        QMap<double, qint64> byHour;
        for (const NetUsage &item : *usage)
            byHour[item.hour] += item.bytesIn;
        EXPECT_EQ(byHour, (QMap<double, qint64>{{transition - 3600, 2}, {transition, 6}, {transition + 3600, 8}}));
    }
}

TEST_F(CounterTest, FlowsWithoutAKnownProgramCountUnderTheEmptyPath)
{
    LogCapture log;
    // Three ways to have no program: no token, a token of 31 bytes, and a pid whose lookup fails.
    // All four flows fall into one empty-path bucket, 4 × 5 = 20.
    FilterFlow orphan = flow(1);
    orphan.sourceAppAuditToken.reset();
    counter.update(orphan, 5, 0, false);
    FilterFlow shortToken = flow(2);
    shortToken.sourceAppAuditToken = QByteArray(31, '\0');
    counter.update(shortToken, 5, 0, false);
    counter.update(flow(3, 4242), 5, 0, false);
    counter.update(flow(4, 4242), 5, 0, false);

    const QList<NetUsage> usage = take();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.at(0).path, QString());
    EXPECT_EQ(usage.at(0).bytesIn, 20);
    // A failed lookup is not cached: a process may show up later.
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(counter.cachedPathCount(), 0);
    QStringList lines;
    for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension")))
        lines.append(line.message);
    // One line for every flow, the repeated pid included, since nothing is remembered about a
    // failure.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("No app for a flow: no audit token"),
                           QStringLiteral("No app for a flow: no audit token"),
                           QStringLiteral("No app for a flow: pid 4242, errno 3"),
                           QStringLiteral("No app for a flow: pid 4242, errno 3")}));
}

TEST_F(CounterTest, ThePathCacheIsEmptiedWholeOnceItHoldsMoreThan5000Tokens)
{
    // Overwrites the first four bytes of a pid-7 token, so each word gives a distinct cache key
    // while the lookup still gets pid 7, as the "/app/7" at the end shows.
    auto token = [](quint32 word) {
        QByteArray bytes = auditTokenForPid(7);
        std::memcpy(bytes.data(), &word, sizeof word);
        return bytes;
    };
    for (quint32 i = 0; i <= Counter::MaxCachedPaths; ++i)
        counter.appPath(FilterFlow{{}, token(i), {}, {}});
    // The cache grows to one past MaxCachedPaths, so the limit is checked before an insert and
    // only crossing it empties the cache.
    EXPECT_EQ(counter.cachedPathCount(), Counter::MaxCachedPaths + 1);
    EXPECT_EQ(lookups, Counter::MaxCachedPaths + 1);
    // A cached token makes no new lookup.
    counter.appPath(FilterFlow{{}, token(0), {}, {}});
    EXPECT_EQ(lookups, Counter::MaxCachedPaths + 1);
    EXPECT_EQ(counter.appPath(FilterFlow{{}, token(999999), {}, {}}), QStringLiteral("/app/7"));
    // The next new token found the cache over the limit, so it was emptied whole and then holds
    // just this one entry.
    EXPECT_EQ(counter.cachedPathCount(), 1);
}

// Each process of one program reads the same long path from /proc, a copy
// each: the cache holds one, however many processes ran.
TEST(CounterPaths, ProcessesOfOneProgramShareOneCopyOfItsPath)
{
    const QString longPath = u'/' + QString(120, u'd') + QStringLiteral("/program");
    Counter counter(Counter::systemClock, QTimeZone::utc(), [&](quint32, auto &&...) -> std::optional<QString> {
        // Builds a new string from the characters each time, so every lookup returns its own
        // buffer.
        return QString(longPath.constData(), longPath.size());
    });
    const QString first = counter.appPath(FilterFlow{{}, auditTokenForPid(1), {}, {}});
    for (quint32 pid = 2; pid <= 2000; ++pid) {
        const QString path = counter.appPath(FilterFlow{{}, auditTokenForPid(pid), {}, {}});
        ASSERT_EQ(path, longPath);
        // Same buffer address as the first result: the counter hands back one stored copy for
        // equal paths, whichever token asked.
        ASSERT_EQ(path.constData(), first.constData()) << "pid " << pid;
    }
    EXPECT_EQ(counter.cachedPathCount(), 2000);
}

TEST_F(CounterTest, SumsStopAtTheLimitInsteadOfWrapping)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // Both flows land in one bucket, and (max - 1) * 2 would overflow qint64, so the sum stops at
    // max. Flow 1's next delta of 1 in keeps it at max, and its delta of max out is stored as is.
    counter.update(flow(1), max - 1, 0, false);
    counter.update(flow(2), max - 1, 0, false);
    counter.update(flow(1), max, max, false);
    const QList<NetUsage> usage = take();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.at(0).bytesIn, max);
    EXPECT_EQ(usage.at(0).bytesOut, max);
}

TEST_F(CounterTest, CountsThatCannotBeEncodedAreReportedLost)
{
    // A clock at infinity gives a bucket whose hour cannot be encoded.
    now = std::numeric_limits<double>::infinity();
    counter.update(flow(1), 10, 0, false);
    // Capturing only from here keeps the update's own logging out of the check.
    LogCapture log;
    // An empty byte array, not an empty JSON list, so the raw take is checked rather than decoded.
    EXPECT_TRUE(counter.take().isEmpty());
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
    EXPECT_EQ(lines.at(0).message, QStringLiteral("Can't encode usage: 1 counts lost"));
    // The lost counts are gone rather than kept for a later take.
    now = TenOClock;
    EXPECT_TRUE(take().isEmpty());
}

// Owners: two users, root, a system account and a flow whose owner is unknown.
constexpr quint32 Alice = 1001;
// Bob and Alice are at or above the default first regular uid; Daemon, like root, is below it.
constexpr quint32 Bob = 1002;
constexpr quint32 Daemon = 105;

// `owner` fills the flow's owner; std::nullopt stands for a flow whose owner is unknown.
FilterFlow owned(int id, quint32 pid, std::optional<quint32> owner)
{
    return FilterFlow{QByteArray::number(id), auditTokenForPid(pid), QString(), QStringLiteral("192.0.2.1"), owner};
}

// A decode failure fails the test and yields an empty set.
QSet<NetUsage> usageSet(const QByteArray &json)
{
    const std::optional<QList<NetUsage>> usage = decodeUsage(json);
    EXPECT_TRUE(usage);
    return usage ? QSet<NetUsage>(usage->begin(), usage->end()) : QSet<NetUsage>{};
}

NetUsage counted(quint32 pid, qint64 bytesIn)
{
    // The record a flow of `pid` makes with `bytesIn` bytes in and none out, in the TenOClock
    // hour.
    return NetUsage{QStringLiteral("/app/%1").arg(pid), QStringLiteral("192.0.2.1"), TenOClock, bytesIn, 0};
}

TEST_F(CounterTest, EachUserTakesOnlyTheirOwnFlowsAndLeavesTheOthers)
{
    counter.update(owned(1, 1, Alice), 10, 0, false);
    counter.update(owned(2, 2, Bob), 20, 0, false);
    counter.update(owned(3, 3, 0), 30, 0, false);
    counter.update(owned(4, 4, Daemon), 40, 0, false);
    counter.update(owned(5, 5, std::nullopt), 50, 0, false);

    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})), QSet<NetUsage>{counted(1, 10)});
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})), QSet<NetUsage>{});
    // Alice's flow 1 goes from 10 to 11: a delta of 1 waits in her share while Bob takes his.
    counter.update(owned(1, 1, Alice), 11, 0, false);
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Bob, false})), QSet<NetUsage>{counted(2, 20)});
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})), QSet<NetUsage>{counted(1, 1)});
    // Nobody but an administrator ever gets the system's share, and the
    // first administrator to take it gets all of it.
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Bob, false})), QSet<NetUsage>{});
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, true})),
              (QSet<NetUsage>{counted(3, 30), counted(4, 40), counted(5, 50)}));
    // Root gets nothing: its own flows were part of the system share Alice already took.
    EXPECT_EQ(usageSet(counter.take(UsageTaker{0, true})), QSet<NetUsage>{});
}

TEST_F(CounterTest, WhoseShareAFlowIsInFollowsTheFirstRegularUid)
{
    struct Case
    {
        quint32 firstRegularUid;
        quint32 owner;
        UsageTaker taker;
        bool served;
    };
    // Read together, the cases say a taker gets the flows it owns, and an administrator also gets
    // flows owned by uids below firstRegularUid. For example, owner 600 with firstRegularUid 500
    // is a regular user, so the administrator 1000 gets nothing of it.
    const QList<Case> cases{
        {1000, 999, {1000, false}, false},     {1000, 999, {1000, true}, true}, {1000, 1000, {1000, false}, true},
        {1000, 1000, {1001, true}, false},     {500, 600, {1000, true}, false}, {500, 499, {1000, true}, true},
        {500, 600, {600, false}, true},        {1000, 0, {0, true}, true},      {1000, 0, {0, false}, true},
        {1000, Daemon, {Daemon, false}, true},
    };
    for (const Case &test : cases) {
        // A fresh counter per case, with firstRegularUid as the fourth argument.
        Counter local([this] { return now; }, QTimeZone::utc(),
                      [](quint32, quint32, int &) { return QStringLiteral("/app"); }, test.firstRegularUid);
        local.update(owned(1, 1, test.owner), 10, 0, false);
        const std::optional<QList<NetUsage>> usage = decodeUsage(local.take(test.taker));
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->size(), test.served ? 1 : 0)
            << test.firstRegularUid << " " << test.owner << " " << test.taker.uid << " " << test.taker.administrator;
    }
}

TEST_F(CounterTest, AnAdministratorGetsOneRecordForItsOwnAndTheSystemsCountsOfAProgram)
{
    counter.update(owned(1, 1, Alice), 10, 1, false);
    // Same program, with Alice and root as owners: for the administrator Alice both go into one
    // record, 10 + 20 in and 1 + 2 out.
    counter.update(owned(2, 1, 0), 20, 2, false);
    counter.update(owned(3, 1, Bob), 40, 4, false);
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, true})),
              (QSet<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 30, 3}}));
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Bob, false})),
              (QSet<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 40, 4}}));
    counter.update(owned(1, 1, Alice), 11, 1, false);
    counter.update(owned(2, 1, 0), 22, 2, false);
    // The new deltas are 1 + 2 = 3 in and 0 out.
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, true})),
              (QSet<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 3, 0}}));
}

QStringList messages(const LogCapture &log)
{
    // The messages of the network-extension category, in the order they were logged.
    QStringList lines;
    for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension")))
        lines.append(line.message);
    return lines;
}

TEST_F(CounterTest, CountsNobodyTakesForAWeekAreDroppedWithoutAnyTake)
{
    counter.update(owned(1, 1, Alice), 10, 0, false);
    counter.update(owned(2, 2, Bob), 20, 0, false);
    // Alice takes hers before a week has passed; Bob's bucket from the TenOClock hour stays.
    now = TenOClock + Counter::UntakenSeconds - 3600;
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})).size(), 1);
    now = TenOClock + Counter::UntakenSeconds;
    // A new flow of Alice's gives one fresh record in her next take.
    counter.update(owned(3, 1, Alice), 5, 0, false);
    LogCapture log;
    // A take leaves another owner's share alone, however old.
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})).size(), 1);
    EXPECT_EQ(counter.bucketCount(), 1);
    // At exactly TenOClock + UntakenSeconds Bob's bucket stays; one second later it goes. Its age
    // is counted from the start of its hour, not from the report at TenOClock + 600.
    counter.prune();
    EXPECT_EQ(counter.bucketCount(), 1);
    now += 1;
    counter.prune();
    EXPECT_EQ(counter.bucketCount(), 0);
    EXPECT_EQ(messages(log), QStringList{QStringLiteral("Dropped 1 counts that nobody took for a week")});
    // Dropped counts are gone for their owner too.
    EXPECT_TRUE(usageSet(counter.take(UsageTaker{Bob, false})).isEmpty());
}

TEST_F(CounterTest, PruningDropsQuietFlowsAndKeepsWhatIsRecent)
{
    counter.update(owned(1, 1, Alice), 10, 0, false);
    // Flow 1 reported at the start, flow 2 one second before RecentSeconds later.
    now += Counter::RecentSeconds - 1;
    counter.update(owned(2, 2, Alice), 10, 0, false);
    counter.prune();
    EXPECT_EQ(counter.flowCount(), 2);
    now += 1;
    counter.prune();
    // Flow 1 reaches RecentSeconds of silence and goes, flow 2 stays; both buckets keep their
    // counts, since pruning flows leaves them alone.
    EXPECT_EQ(counter.flowCount(), 1);
    EXPECT_EQ(counter.bucketCount(), 2);
}

QString numberedHost(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 0xff).arg((i >> 8) & 0xff).arg(i & 0xff);
}

TEST_F(CounterTest, HostsPastTheCapOfAProgramAndHourAreFoldedAndToldOnce)
{
    const QString folded = QString::fromLatin1(Counter::FoldedHost);
    int id = 0;
    const auto send = [&](quint32 pid, quint32 owner, const QString &host, qint64 bytes) {
        // A new id per call, closed at once: each flow counts its bytes a single time.
        counter.update(FilterFlow{QByteArray::number(++id), auditTokenForPid(pid), {}, host, owner}, bytes, 0, true);
    };
    constexpr int extra = 500;
    // The first MaxHostsPerProgramHour hosts get buckets; the remaining 500 fold, 1 byte each.
    for (int i = 0; i < Counter::MaxHostsPerProgramHour + extra; ++i)
        send(1, Alice, numberedHost(i), 1);
    // Past the cap: a host with a bucket of its own keeps it, and other
    // programs and owners keep counting theirs.
    send(1, Alice, numberedHost(0), 10);
    // Program 2 of Alice and program 1 of Bob have caps of their own.
    for (int i = 0; i < 10; ++i) {
        send(2, Alice, numberedHost(i), 1);
        send(1, Bob, numberedHost(i + 5000), 1);
    }
    // A flow folded twice in one hour is told once.
    const FilterFlow longLived{"long", auditTokenForPid(1), {}, QStringLiteral("192.0.2.99"), Alice};
    // The open flow at a new host folds 1 byte and then the delta 2. With the 500 this makes extra
    // + 3 folded bytes from extra + 1 flows, as it is counted once.
    counter.update(longLived, 1, 0, false);
    counter.update(longLived, 3, 0, false);

    LogCapture log;
    // Bob's take is first and tells nothing: the fold belongs to Alice's share and is told with
    // her take.
    const QSet<NetUsage> bob = usageSet(counter.take(UsageTaker{Bob, false}));
    EXPECT_EQ(bob.size(), 10);
    EXPECT_TRUE(messages(log).isEmpty());

    const std::optional<QList<NetUsage>> alice = decodeUsage(counter.take(UsageTaker{Alice, false}));
    ASSERT_TRUE(alice);
    QHash<QString, qsizetype> records;
    qint64 total = 0;
    for (const NetUsage &item : *alice) {
        ++records[item.path];
        total += item.bytesIn;
        if (item.host == folded) {
            EXPECT_EQ(item.bytesIn, extra + 3);
        }
        if (item.host == numberedHost(0) && item.path == QStringLiteral("/app/1")) {
            // Host 0 kept its own bucket past the cap: 1 + 10.
            EXPECT_EQ(item.bytesIn, 11);
        }
    }
    // One record per host under the cap plus one folded record.
    EXPECT_EQ(records.value(QStringLiteral("/app/1")), Counter::MaxHostsPerProgramHour + 1);
    EXPECT_EQ(records.value(QStringLiteral("/app/2")), 10);
    // One byte for each capped host, 10 more on host 0, the folded extra + 3, and 10 for program
    // 2.
    EXPECT_EQ(total, Counter::MaxHostsPerProgramHour + extra + 3 + 10 + 10);
    EXPECT_EQ(messages(log),
              QStringList{QStringLiteral("Folded the bytes of %1 flows of uid %2 into \"(other hosts)\": more than %3 "
                                         "hosts of a program in an hour or %4 buckets of a user")
                              .arg(extra + 1)
                              .arg(Alice)
                              .arg(Counter::MaxHostsPerProgramHour)
                              .arg(Counter::MaxBucketsPerOwner)});

    // The take made room again, and nothing is told twice.
    log.clear();
    // After the take emptied the buckets, a host beyond the old cap gets a bucket of its own
    // again.
    send(1, Alice, numberedHost(Counter::MaxHostsPerProgramHour + 1), 1);
    counter.prune();
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Alice, false})),
              (QSet<NetUsage>{
                  {QStringLiteral("/app/1"), numberedHost(Counter::MaxHostsPerProgramHour + 1), TenOClock, 1, 0}}));
    EXPECT_TRUE(messages(log).isEmpty());
    EXPECT_EQ(counter.bucketCount(), 0);
}

TEST_F(CounterTest, FoldsNobodyTakesAreToldByThePruneAndEachHourHasItsOwnCap)
{
    int id = 0;
    const auto send = [&](int host) {
        counter.update(FilterFlow{QByteArray::number(++id), auditTokenForPid(1), {}, numberedHost(host), Alice}, 1, 0,
                       true);
    };
    for (int i = 0; i <= Counter::MaxHostsPerProgramHour; ++i)
        send(i);
    now += 3600;
    // The next hour starts its own count of hosts, so these ten get their own buckets.
    for (int i = 0; i < 10; ++i)
        send(i + 2000);
    // One past the cap folded in the first hour: MaxHostsPerProgramHour buckets, one folded bucket
    // and the ten new ones.
    EXPECT_EQ(counter.bucketCount(), Counter::MaxHostsPerProgramHour + 1 + 10);
    LogCapture log;
    counter.prune();
    // The second prune tells nothing, so a fold is told once even when no take comes.
    counter.prune();
    ASSERT_EQ(messages(log).size(), 1);
    EXPECT_TRUE(messages(log).at(0).startsWith(QStringLiteral("Folded the bytes of 1 flows of uid 1001 ")));
}

TEST_F(CounterTest, AUserPastTheBucketCapCountsUnderOneFoldedBucketAnHour)
{
    // Programs are as cheap to make as hosts: the owner's cap holds them.
    constexpr int programs = Counter::MaxBucketsPerOwner / Counter::MaxHostsPerProgramHour;
    int id = 0;
    const auto send = [&](quint32 pid, quint32 owner, int host) {
        counter.update(FilterFlow{QByteArray::number(++id), auditTokenForPid(pid), {}, numberedHost(host), owner}, 1, 0,
                       true);
    };
    for (int pid = 1; pid <= programs; ++pid) {
        for (int host = 0; host < Counter::MaxHostsPerProgramHour; ++host)
            send(quint32(pid), Alice, host);
    }
    EXPECT_EQ(counter.bucketCount(), Counter::MaxBucketsPerOwner);
    // Ten flows of two new programs, all past Alice's cap: one folded bucket with an empty path
    // holds their 10 bytes. Bob's one flow still gets a bucket of its own.
    for (int host = 0; host < 5; ++host) {
        send(programs + 1, Alice, host);
        send(programs + 2, Alice, host);
    }
    send(programs + 1, Bob, 0);
    EXPECT_EQ(counter.bucketCount(), Counter::MaxBucketsPerOwner + 2);
    EXPECT_EQ(usageSet(counter.take(UsageTaker{Bob, false})).size(), 1);

    const std::optional<QList<NetUsage>> alice = decodeUsage(counter.take(UsageTaker{Alice, false}));
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->size(), Counter::MaxBucketsPerOwner + 1);
    EXPECT_TRUE(alice->contains(NetUsage{QString(), QString::fromLatin1(Counter::FoldedHost), TenOClock, 10, 0}));
}

TEST_F(CounterTest, AShareLargerThanOneReplyArrivesWholeOverSuccessiveTakes)
{
    constexpr int buckets = 50;
    for (int i = 0; i < buckets; ++i)
        counter.update(FilterFlow{QByteArray::number(i), auditTokenForPid(1), {}, numberedHost(i), Alice}, i + 1, 1,
                       true);
    // Room for about ten records of this size.
    constexpr qsizetype reply = 2400;
    LogCapture log;
    QSet<NetUsage> taken;
    int takes = 0;
    for (;;) {
        // The second argument limits the reply size; each reply must fit it, and the rest waits in
        // the share.
        const QByteArray json = counter.take(UsageTaker{Alice, false}, reply);
        EXPECT_LE(json.size(), reply);
        const std::optional<QList<NetUsage>> usage = decodeUsage(json);
        ASSERT_TRUE(usage);
        if (usage->isEmpty())
            break;
        ++takes;
        for (const NetUsage &item : *usage)
            EXPECT_FALSE(taken.contains(item));
        taken.unite(QSet<NetUsage>(usage->begin(), usage->end()));
        // Stops an endless loop if takes kept returning records.
        ASSERT_LT(takes, buckets);
    }
    EXPECT_GE(takes, 5);
    ASSERT_EQ(taken.size(), buckets);
    qint64 total = 0;
    for (const NetUsage &item : taken)
        total += item.bytesIn;
    EXPECT_EQ(total, buckets * (buckets + 1) / 2);
    const QStringList lines = messages(log);
    // Every take that left records behind logs once; the last one with records, which empties the
    // share, logs nothing.
    EXPECT_EQ(lines.size(), takes - 1);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Handed over ")));
    EXPECT_TRUE(lines.value(0).endsWith(QStringLiteral(" wait for the next take")));
}

TEST_F(CounterTest, ConcurrentReportsAndTakesLoseNoByte)
{
    constexpr int threads = 4;
    constexpr int steps = 2000;
    qint64 taken = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Four flows, all of pid 1 and so one bucket, each reported cumulatively from 1 to 2000
        // and closed at the last step, so 4 × 2000 bytes in all.
        workers.emplace_back([this, t] {
            for (int step = 1; step <= steps; ++step)
                counter.update(flow(t), step, 0, step == steps);
        });
    }
    // These takes race the reports.
    for (int i = 0; i < 50; ++i) {
        for (const NetUsage &usage : take())
            taken += usage.bytesIn;
    }
    // After the join every report is in, so the last take gets what remains.
    for (std::thread &worker : workers)
        worker.join();
    for (const NetUsage &usage : take())
        taken += usage.bytesIn;
    EXPECT_EQ(taken, qint64(threads) * steps);
    // Every flow was closed, so none is left.
    EXPECT_EQ(counter.flowCount(), 0);
}

} // namespace
