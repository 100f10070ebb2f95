// SPDX-License-Identifier: MIT
// The Timeline window's load of a month at a year of history, as the user
// feels it: the longest stretch the event loop spends without getting back to
// a 1 ms timer while the load runs, from the request to the rows on screen.
#include <algorithm>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/store/store_reader.h"
#include "timeline/window/timeline_window.h"
#include "monitor_rig.h"
#include "year_history.h"

namespace {

// The event loop the window's answers come back through.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "timeline_window_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void MonthLoadLongestStall(benchmark::State &state)
{
    ensureApplication();
    Year &history = year();
    const QString kept = qEnvironmentVariable("KIVIMO_BENCH_DB");
    StoreReader reader(kept.isEmpty() ? history.dir.filePath(QStringLiteral("kivimo.sqlite")) : kept);
    Rig rig(history.store.get());
    double longestMs = 0;
    double rows = 0;
    for (auto _ : state) {
        TimelineWindow window(rig.monitor, history.store.get(), reader, rig.defaults, rig.clock, Calendar{});
        window.setRange(TimelineRange::month);
        QEventLoop loop;
        QElapsedTimer sinceLast;
        double longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6);
            sinceLast.restart();
        });
        QObject::connect(&window, &TimelineWindow::rowsChanged, &loop, &QEventLoop::quit);
        sinceLast.start();
        beat.start();
        window.setActive(true);
        longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6);
        sinceLast.restart();
        loop.exec();
        longest = std::max(longest, double(sinceLast.nsecsElapsed()) / 1e6);
        longestMs = std::max(longestMs, longest);
        rows = double(window.rows().size());
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["rows"] = rows;
}
BENCHMARK(MonthLoadLongestStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
