// SPDX-License-Identifier: MIT
// Cost of every statement the monitor runs on a full tick and on a usage
// ingestion, and of every window query over a day, a week and a month, on a
// database that holds one year of plausible history.
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/store/store.h"
#include "support/store_probe.h"
#include "year_history.h"

namespace {

void periodArgs(benchmark::internal::Benchmark *b)
{
    b->ArgName("days")->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);
}

double sinceFor(const benchmark::State &state)
{
    return Now - state.range(0) * DaySeconds;
}

// --- Monitor: every full tick and every usage ingestion ---

void BM_activeCounts(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->activeCounts(Now - 10 * HourSeconds));
}
BENCHMARK(BM_activeCounts)->Unit(benchmark::kMicrosecond);

void BM_awayIncidents(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->awayIncidents());
}
BENCHMARK(BM_awayIncidents)->Unit(benchmark::kMicrosecond);

void BM_appID(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->appID(bundleOf(7), QStringLiteral("App 7"), Now));
}
BENCHMARK(BM_appID)->Unit(benchmark::kMicrosecond);

void BM_stance(benchmark::State &state)
{
    Year &y = year();
    y.store->upsertRuling(bundleOf(7), Sensor::mic, Stance::watch, Now);
    for (auto _ : state)
        benchmark::DoNotOptimize(y.store->stance(y.apps[7], Sensor::mic));
}
BENCHMARK(BM_stance)->Unit(benchmark::kMicrosecond);

void BM_history(benchmark::State &state)
{
    Year &y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.store->history(y.apps[7], Sensor::mic, 14));
}
BENCHMARK(BM_history)->Unit(benchmark::kMicrosecond);

void BM_uploadInHour(benchmark::State &state)
{
    Year &y = year();
    for (auto _ : state)
        benchmark::DoNotOptimize(y.store->uploadInHour(y.apps[7], Now - HourSeconds));
}
BENCHMARK(BM_uploadInHour)->Unit(benchmark::kMicrosecond);

// On an app whose profile is not measured, so its hosts stay the generated ten.
void BM_addNetUsage(benchmark::State &state)
{
    Year &y = year();
    qint64 host = 0;
    for (auto _ : state) {
        // Alternate between new rows and additions to existing ones.
        y.store->addNetUsage(y.apps[9], QStringLiteral("bench%1.example.net").arg(host++ % 50), Now - HourSeconds, 1000,
                             2000);
    }
}
BENCHMARK(BM_addNetUsage)->Unit(benchmark::kMicrosecond);

void BM_insertAndCloseUseEvent(benchmark::State &state)
{
    Year &y = year();
    for (auto _ : state) {
        const auto id = y.store->insertUseEvent(y.apps[5], Sensor::mic, Now - 5, MacContext::active, {});
        y.store->closeEvent(id.value_or(-1), Now - 1);
    }
    // Leave the year as it was for the queries that follow and for a kept file.
    StoreProbe::run(*y.store, QStringLiteral("DELETE FROM events WHERE app_id = ? AND started_at = ?"),
                    {y.apps[5], Now - 5});
}
BENCHMARK(BM_insertAndCloseUseEvent)->Unit(benchmark::kMicrosecond);

// --- Windows: over a day, a week and a month ---

void BM_sensorEvents(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->sensorEvents(sinceFor(state)));
}
BENCHMARK(BM_sensorEvents)->Apply(periodArgs);

void BM_networkEvents(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->networkEvents(sinceFor(state)));
}
BENCHMARK(BM_networkEvents)->Apply(periodArgs);

void BM_netHoursSince(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state)
        rows = year().store->netHoursSince(sinceFor(state)).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_netHoursSince)->Apply(periodArgs);

void BM_profile(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->profile(bundleOf(7), Now, sinceFor(state)));
}
BENCHMARK(BM_profile)->Apply(periodArgs);

void BM_quietAppCount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->quietAppCount(sinceFor(state), Now));
}
BENCHMARK(BM_quietAppCount)->Apply(periodArgs);

void BM_macSpansSince(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->macSpansSince(sinceFor(state)));
}
BENCHMARK(BM_macSpansSince)->Apply(periodArgs);

// One app-hour and the list of rulings have no period.
void BM_hostUsage(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->hostUsage(bundleOf(7), Now - 5 * HourSeconds));
}
BENCHMARK(BM_hostUsage)->Unit(benchmark::kMillisecond);

void BM_allRulings(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(year().store->allRulings());
}
BENCHMARK(BM_allRulings)->Unit(benchmark::kMillisecond);

// --- Pruning: each iteration deletes the oldest remaining day ---

void BM_deleteHistoryOneDay(benchmark::State &state)
{
    // Starts at the oldest day left, so a kept file still has days to delete.
    const QList<QVariantList> oldest =
        StoreProbe::rows(*year().store, QStringLiteral("SELECT MIN(hour) FROM net_usage"));
    double cutoff = oldest.isEmpty() ? YearStart : oldest[0][0].toDouble();
    for (auto _ : state) {
        cutoff += DaySeconds;
        year().store->deleteHistory(cutoff);
    }
}
BENCHMARK(BM_deleteHistoryOneDay)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    year();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
