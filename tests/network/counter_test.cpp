// SPDX-License-Identifier: MIT
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QMap>

#include "link/net_usage.h"
#include "network/counter.h"
#include "support/log_capture.h"

namespace {

// 2026-03-02 10:00:00 UTC.
constexpr double TenOClock = 1772445600;

class CounterTest : public ::testing::Test
{
protected:
    // The clock reads the fixture's now, and the lookup counts each call in lookups; pids from
    // 1000 upward fail with ESRCH, so tests can tell a cache hit from a fresh lookup and a
    // vanished process from a live one.
    CounterTest()
        : counter([this] { return now; }, QTimeZone::utc(), [this](quint32 pid, int &error) -> std::optional<QString> {
            ++lookups;
            if (pid >= 1000) {
                error = ESRCH;
                return std::nullopt;
            }
            return QStringLiteral("/app/%1").arg(pid);
        })
    {
    }

    // The id becomes the flow's decimal key and the token comes from the pid, so flows that differ
    // only in id are separate flows of one program to one host.
    static FilterFlow flow(int id, quint32 pid = 1, const QString &address = QStringLiteral("192.0.2.1"))
    {
        return FilterFlow{QByteArray::number(id), auditTokenForPid(pid), QString(), address};
    }

    QList<NetUsage> take()
    {
        // Decoding failure fails the current test and yields an empty list, so later assertions
        // still run instead of crashing.
        const std::optional<QList<NetUsage>> usage = decodeUsage(counter.take());
        EXPECT_TRUE(usage);
        return usage.value_or(QList<NetUsage>{});
    }

    // Ten minutes past the hour, so updates land in the bucket starting at TenOClock unless a test
    // moves the clock.
    double now = TenOClock + 600;
    int lookups = 0;
    Counter counter;
};

// A flow first seen in an update counts its whole reported totals, 100 in and 40 out, and the
// second take is empty because take drains.
TEST_F(CounterTest, AFlowNeverSeenOpenCountsItsWholeLifeAndIsRecorded)
{
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(counter.flowCount(), 1);
    EXPECT_EQ(take(), (QList<NetUsage>{{QStringLiteral("/app/1"), QStringLiteral("192.0.2.1"), TenOClock, 100, 40}}));
    EXPECT_TRUE(take().isEmpty());
}

// After 100 in is counted, a repeat of 100 and a lower 50 add nothing, and the stored high stays
// at 100, so the later 101 yields a delta of 1 in and 0 out.
TEST_F(CounterTest, RepeatedAndLowerCountsAddNothingButKeepTheFlowFresh)
{
    counter.open(flow(1));
    counter.update(flow(1), 100, 40, false);
    take();
    now += Counter::RecentSeconds - 10;
    counter.update(flow(1), 100, 40, false);
    counter.update(flow(1), 50, 10, false);
    EXPECT_TRUE(take().isEmpty());
    // Now stands RecentSeconds + 10 after the first update but only 20 after the repeat, so the
    // flow survives only if a repeat counts as activity.
    now += 20;
    // Still there: the repeat refreshed it, and its stored counts stayed high.
    EXPECT_EQ(counter.flowCount(), 1);
    counter.update(flow(1), 101, 40, false);
    const QList<NetUsage> usage = take();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.at(0).bytesIn, 1);
    EXPECT_EQ(usage.at(0).bytesOut, 0);
}

TEST_F(CounterTest, AClosedOrLongQuietFlowThatReportsAgainStartsFromZero)
{
    // A closing update counts its bytes and drops the flow at once, so the next report of 100
    // counts from zero again, making 200 in one take.
    counter.update(flow(1), 100, 40, true);
    EXPECT_EQ(counter.flowCount(), 0);
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(take().at(0).bytesIn, 200);

    // Exactly RecentSeconds of quiet is enough for the drain to drop the flow, so the next 100 is
    // counted whole rather than as a zero delta.
    now += Counter::RecentSeconds;
    EXPECT_TRUE(take().isEmpty()); // the drain drops the quiet flow
    EXPECT_EQ(counter.flowCount(), 0);
    counter.update(flow(1), 100, 40, false);
    EXPECT_EQ(take().at(0).bytesIn, 100);
}

TEST_F(CounterTest, BytesGoToTheHourTheyAreReportedInAndFlowsShareABucket)
{
    // At 3599 s all four updates fall in the first hour: flows 1 and 2 share program and host and
    // sum to 15 in and 1 out, while another pid or host gives its own entry; at 3601 s flow 1
    // reports 30, and only the delta of 20 goes to the next hour.
    now = TenOClock + 3599;
    counter.update(flow(1), 10, 0, false);
    counter.update(flow(2), 5, 1, false);
    counter.update(flow(3, 2), 7, 0, false);
    counter.update(flow(4, 1, QStringLiteral("192.0.2.2")), 3, 0, false);
    now = TenOClock + 3601;
    counter.update(flow(1), 30, 0, false);
    const QList<NetUsage> taken = take();
    // Compared as a set because this test does not fix the order take returns.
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
    // 600 s past ten UTC is 15:40 in India, whose hour began at 15:00 local, that is 09:30 UTC,
    // 1800 s before TenOClock; fractional seconds also round down to the hour start.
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
    // Cumulative reports of 1 and 2 before the change give 2 in the hour before it; 4 and 8 after
    // it add 2 + 4 = 6 to the hour starting at the change; 16 one hour later adds 8, so each
    // bucket key stays a whole UTC hour even when the local clock jumps.
    for (const double transition : {1774746000.0, 1792890000.0}) {
        double now = transition - 1800;
        Counter counter([&] { return now; }, berlin, [](quint32, int &) { return QStringLiteral("/app"); });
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
        QMap<double, qint64> byHour;
        for (const NetUsage &item : *usage)
            byHour[item.hour] += item.bytesIn;
        EXPECT_EQ(byHour, (QMap<double, qint64>{{transition - 3600, 2}, {transition, 6}, {transition + 3600, 8}}));
    }
}

TEST_F(CounterTest, FlowsWithoutAKnownProgramCountUnderTheEmptyPath)
{
    LogCapture log;
    FilterFlow orphan = flow(1);
    orphan.sourceAppAuditToken.reset();
    counter.update(orphan, 5, 0, false);
    FilterFlow shortToken = flow(2);
    // A 31-byte token is treated like a missing one: it logs "no audit token" and never reaches
    // the lookup.
    shortToken.sourceAppAuditToken = QByteArray(31, '\0');
    counter.update(shortToken, 5, 0, false);
    counter.update(flow(3, 4242), 5, 0, false);
    counter.update(flow(4, 4242), 5, 0, false);

    const QList<NetUsage> usage = take();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage.at(0).path, QString());
    // Four flows of 5 bytes each with no known program all merge under the empty path, giving 20.
    EXPECT_EQ(usage.at(0).bytesIn, 20);
    // A failed lookup is not cached: a process may show up later.
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(counter.cachedPathCount(), 0);
    QStringList lines;
    for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension")))
        lines.append(line.message);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("No app for a flow: no audit token"),
                                  QStringLiteral("No app for a flow: no audit token"),
                                  QStringLiteral("No app for a flow: pid 4242, errno 3"),
                                  QStringLiteral("No app for a flow: pid 4242, errno 3")}));
}

TEST_F(CounterTest, ThePathCacheIsEmptiedWholeOnceItHoldsMoreThan5000Tokens)
{
    // Overwriting the first four bytes of a pid-7 token makes each i a distinct cache key whose
    // lookup still resolves to /app/7.
    auto token = [](quint32 word) {
        QByteArray bytes = auditTokenForPid(7);
        std::memcpy(bytes.data(), &word, sizeof word);
        return bytes;
    };
    for (quint32 i = 0; i <= Counter::MaxCachedPaths; ++i)
        counter.appPath(FilterFlow{{}, token(i), {}, {}});
    EXPECT_EQ(counter.cachedPathCount(), Counter::MaxCachedPaths + 1);
    EXPECT_EQ(lookups, Counter::MaxCachedPaths + 1);
    // Token 0 is still cached, so the lookup count does not rise.
    counter.appPath(FilterFlow{{}, token(0), {}, {}});
    EXPECT_EQ(lookups, Counter::MaxCachedPaths + 1);
    // A new token finds the cache above MaxCachedPaths and clears it entirely, leaving just the
    // new entry.
    EXPECT_EQ(counter.appPath(FilterFlow{{}, token(999999), {}, {}}), QStringLiteral("/app/7"));
    EXPECT_EQ(counter.cachedPathCount(), 1);
}

TEST_F(CounterTest, SumsStopAtTheLimitInsteadOfWrapping)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // Two flows of max - 1 in the same bucket would overflow; the sum stops at max instead, and
    // the later report of max out (a delta of max) stays at max too.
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
    // An infinite clock makes the hour key unencodable, so take returns no bytes and logs one
    // critical line with the number of entries discarded.
    now = std::numeric_limits<double>::infinity();
    counter.update(flow(1), 10, 0, false);
    LogCapture log;
    EXPECT_TRUE(counter.take().isEmpty());
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
    EXPECT_EQ(lines.at(0).message, QStringLiteral("Can't encode usage: 1 counts lost"));
    now = TenOClock;
    // The lost counts are gone, not kept back: a later take with a sane clock is still empty.
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(CounterTest, ConcurrentReportsAndTakesLoseNoByte)
{
    constexpr int threads = 4;
    constexpr int steps = 2000;
    qint64 taken = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread reports cumulative totals 1 to 2000 on its own flow and closes it at the
        // last step; since only deltas are added, each flow sums to 2000 however the takes
        // interleave, 8000 in all.
        workers.emplace_back([this, t] {
            for (int step = 1; step <= steps; ++step)
                counter.update(flow(t), step, 0, step == steps);
        });
    }
    for (int i = 0; i < 50; ++i) {
        for (const NetUsage &usage : take())
            taken += usage.bytesIn;
    }
    for (std::thread &worker : workers)
        worker.join();
    for (const NetUsage &usage : take())
        taken += usage.bytesIn;
    EXPECT_EQ(taken, qint64(threads) * steps);
    EXPECT_EQ(counter.flowCount(), 0);
}

} // namespace
