// SPDX-License-Identifier: MIT
// What the idle clock costs the event loop when a bus idle service hangs: a
// private session bus whose Mutter idle monitor takes every call and never
// answers (from the start, or after answering once so that it is the chosen
// source), and a reading on every tick, as the monitor's 2-second tick does,
// with time compressed to a tick every 50 ms. Reports the longest single
// reading and the longest stall of the event loop (how late a 1 ms timer
// fires); the reading must stay well under 5 ms. The control run
// (answers_first:-1) ticks without reading, to show what the machine alone
// costs the loop.
//   KIVIMO_IDLE_STALL_SECONDS=60 idle_stall_bench   runs a full minute.
#include <algorithm>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/desktop/session_idle_clock.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/fake_idle_services.h"
#include "support/private_bus.h"

namespace {

constexpr int TickMs = 50;
constexpr int ProbeMs = 1;
constexpr int DefaultRunSeconds = 3;

int runSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KIVIMO_IDLE_STALL_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : DefaultRunSeconds;
}

// range(0): calls the idle monitor answers before it falls silent; -1 reads
// nothing.
void BM_IdleReadingWithSilentService(benchmark::State &state)
{
    ensureCoreApplication();
    PrivateBus session;
    PrivateBus system(PrivateBus::Kind::system);
    ServiceThread services;
    auto *mutter = FakeMutterIdleMonitor::offer(services, session.address());
    if (!mutter) {
        state.SkipWithError("no private bus");
        return;
    }
    mutter->idleMs = 1'000;
    const int answersFirst = static_cast<int>(state.range(0));
    FakeClock clock(1'700'000'000);
    int run = 0;

    for (auto _ : state) {
        mutter->silent = answersFirst == 0;
        const int callsBefore = mutter->calls;
        // A display that is not there: the X server is no source here.
        SessionIdleClock idle(clock, session.connect(QStringLiteral("idle-%1").arg(run)),
                              system.connect(QStringLiteral("idle-system-%1").arg(run)), QStringLiteral(":98765"));
        ++run;
        qint64 longestReadingNs = 0;
        qint64 longestStallNs = 0;
        qint64 readings = 0;

        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (answersFirst < 0)
                return;
            QElapsedTimer reading;
            reading.start();
            benchmark::DoNotOptimize(idle.secondsSinceInput());
            longestReadingNs = std::max(longestReadingNs, reading.nsecsElapsed());
            ++readings;
            if (mutter->calls - callsBefore >= answersFirst)
                mutter->silent = true;
        });
        QElapsedTimer sinceProbe;
        QElapsedTimer sinceStart;
        qint64 longestStallAtMs = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 stallNs = sinceProbe.nsecsElapsed() - ProbeMs * 1'000'000LL;
            if (stallNs > longestStallNs) {
                longestStallNs = stallNs;
                longestStallAtMs = sinceStart.elapsed();
            }
            sinceProbe.start();
        });

        QEventLoop loop;
        QTimer::singleShot(runSeconds() * 1000, &loop, &QEventLoop::quit);
        tick.start(TickMs);
        probe.start(ProbeMs);
        sinceProbe.start();
        sinceStart.start();
        loop.exec();

        state.counters["longest_reading_ms"] = double(longestReadingNs) / 1e6;
        state.counters["longest_stall_ms"] = double(longestStallNs) / 1e6;
        state.counters["longest_stall_at_s"] = double(longestStallAtMs) / 1e3;
        state.counters["readings"] = double(readings);
        state.counters["calls_to_silent_service"] =
            double(std::max(0, mutter->calls - callsBefore - std::max(0, answersFirst)));
    }
}

BENCHMARK(BM_IdleReadingWithSilentService)
    ->ArgName("answers_first")
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
