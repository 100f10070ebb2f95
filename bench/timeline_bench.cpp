// SPDX-License-Identifier: MIT
// Cost of one reload of the Timeline window's model over a month of history:
// the row builders, the sort, the groups, the summary, the app list and the
// CSV export, as the window runs them on every change of the monitor's revision.
#include <random>

#include <benchmark/benchmark.h>

#include "core/text/calendar.h"
#include "timeline/model/app_list.h"
#include "timeline/model/csv_export.h"
#include "timeline/model/timeline_group.h"
#include "timeline/model/timeline_row.h"
#include "timeline/model/timeline_summary.h"

namespace {

// Each app-hour in the window is one hour of seconds; days advance the month's generated
// timestamps by this many.
constexpr double HourSeconds = 3600;
constexpr double DaySeconds = 86400;
constexpr int MonthDays = 30;
constexpr int AppCount = 30;
// Sensor events go only to apps 0 to 11; the uploads below take the next ones (12, 13 and 14).
constexpr int SensorApps = 12;
constexpr int SensorEventsPerDay = 40;
// Of the 30 apps' hours, the share that moved 1,000,000 bytes or more and so
// reaches the window.
constexpr double BusyHourShare = 0.3;
// Over the month's four whole weeks this makes 12 uploads.
constexpr int UploadsPerWeek = 3;
// 2026-12-01 00:00 UTC.
constexpr double Now = 1796083200;
// Thirty days back: the oldest second any generated row starts at.
constexpr double MonthStart = Now - MonthDays * DaySeconds;

QString bundleOf(int app)
{
    // Zero-padded to two digits, so app 7 gives "org.example.app07" and the names sort in numeric
    // order.
    return QStringLiteral("org.example.app%1").arg(app, 2, 10, QLatin1Char('0'));
}

struct Month
{
    QList<EventRecord> sensorEvents;
    QList<EventRecord> networkEvents;
    QList<NetHour> hours;
};

const Month &month()
{
    // Built once, on first call, from a fixed seed of 7, so every run and every benchmark sees the
    // same month.
    static const Month made = [] {
        Month m;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int day = 0; day < MonthDays; ++day) {
            for (int i = 0; i < SensorEventsPerDay; ++i) {
                EventRecord event;
                // unit is in [0, 1), so this yields 0 to 11 and never SensorApps itself.
                event.bundleID = bundleOf(int(unit(random) * SensorApps));
                event.name = event.bundleID;
                event.sensor = unit(random) < 0.7 ? Sensor::mic : Sensor::camera;
                event.start = MonthStart + day * DaySeconds + unit(random) * DaySeconds;
                // Lasts 5 to 1805 seconds, so an event started late in a day can end in the next.
                event.end = event.start + 5 + unit(random) * 1800;
                if (unit(random) < 0.05)
                    event.reasons = {FlagReason::oddHour};
                m.sensorEvents.append(event);
            }
        }
        // Within each day the starts were drawn in random order; this puts the whole list in time
        // order.
        std::sort(m.sensorEvents.begin(), m.sensorEvents.end(),
                  [](const EventRecord &a, const EventRecord &b) { return a.start < b.start; });
        // Integer division: 30 / 7 gives 4 weeks, so the last two days have no uploads.
        for (int week = 0; week < MonthDays / 7; ++week) {
            for (int i = 0; i < UploadsPerWeek; ++i) {
                EventRecord event;
                event.bundleID = bundleOf(SensorApps + i);
                event.name = event.bundleID;
                event.sensor = Sensor::network;
                // i = 0, 1, 2 puts them on days 1, 3 and 5 of each week, 20 minutes after
                // midnight, each 10 minutes long.
                event.start = MonthStart + week * 7 * DaySeconds + (2 * i + 1) * DaySeconds + 1200;
                event.end = event.start + 600;
                event.reasons = {FlagReason::bigUpload};
                event.bytes = 150'000'000;
                m.networkEvents.append(event);
            }
        }
        // Walks the 720 hours from the newest back to MonthStart; with each app kept at a 0.3
        // chance this gives about 720 × 30 × 0.3 ≈ 6480 hours.
        for (double hour = Now - HourSeconds; hour >= MonthStart; hour -= HourSeconds) {
            for (int app = 0; app < AppCount; ++app) {
                if (unit(random) >= BusyHourShare)
                    continue;
                m.hours.append(NetHour{bundleOf(app), bundleOf(app), hour, qint64(unit(random) * 50'000'000),
                                       qint64(unit(random) * 5'000'000), 1 + int(unit(random) * 9),
                                       QStringLiteral("host.example"), std::nullopt});
            }
        }
        return m;
    }();
    return made;
}

QList<TimelineRow> loadRows()
{
    const Month &m = month();
    // Session rows and net rows are built apart, joined, then sorted together, as one reload of
    // the window does.
    QList<TimelineRow> rows = buildSessionRows(m.sensorEvents, SessionGapSeconds);
    rows += buildNetRows(m.hours, m.networkEvents, Now);
    sortRowsNewestFirst(rows);
    return rows;
}

const Calendar &calendar()
{
    // Static, so the time zone and locale are set up once and never inside a timed loop.
    static const Calendar c{QStringLiteral("America/New_York"), QStringLiteral("en_US")};
    return c;
}

void BM_SessionRows(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSessionRows(month().sensorEvents, SessionGapSeconds));
    // Set after the loop, so it reports the input size without adding to the measured time.
    state.counters["events"] = double(month().sensorEvents.size());
}

void BM_NetRows(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(buildNetRows(month().hours, month().networkEvents, Now));
    state.counters["hours"] = double(month().hours.size());
}

void BM_LoadRows(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRows());
    // One more load outside the loop, only to count the rows it gives.
    state.counters["rows"] = double(loadRows().size());
}

void BM_Groups(benchmark::State &state)
{
    // Rows are loaded before the loop so that only the grouping is timed.
    const QList<TimelineRow> rows = loadRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildGroups(rows, TimelineRange::Month, Now, calendar()));
}

void BM_Summary(benchmark::State &state)
{
    const QList<TimelineRow> rows = loadRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(TimelineSummary::build(rows, Now, calendar()));
}

void BM_AppList(benchmark::State &state)
{
    const QList<TimelineRow> rows = loadRows();
    for (auto _ : state) {
        // The list is rebuilt on each iteration because the name sort reorders it in place.
        QList<AppListEntry> entries = appList(groupRowsByApp(rows));
        sortAppListByName(entries, calendar());
        benchmark::DoNotOptimize(entries);
    }
}

void BM_Csv(benchmark::State &state)
{
    const QList<TimelineRow> rows = loadRows();
    for (auto _ : state)
        benchmark::DoNotOptimize(csvText(rows, calendar()));
}

BENCHMARK(BM_SessionRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs the seven benchmarks registered above.
BENCHMARK_MAIN();
