// SPDX-License-Identifier: MIT
// The Timeline window at a month of a year of history, as the user feels it:
// the longest stretch the event loop spends without getting back to a 1 ms
// timer (and the GUI thread's own CPU time in its longest turn), from an
// action until its result is on screen. The real scene is
// shown offscreen and drawn on the GUI thread, so the figures include what
// the list and the panels do with each change.
#include <time.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "core/store/store_reader.h"
#include "kit/register_fonts.h"
#include "platform/freed_memory.h"
#include "shell/app/window_controller.h"
#include "timeline/window/timeline_window_model.h"
#include "monitor_rig.h"
#include "offscreen_app.h"
#include "process_memory.h"
#include "year_history.h"

Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelineWindowPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelinePanelsPlugin)

namespace {

// The longest single dispatch of an event on the GUI thread, with what it
// was: where a long pause of the event loop went.
struct LongestEvent
{
    double ms = 0;
    QString what;
};

// Times each event the GUI thread dispatches from its loop (not those sent
// from within another's handling, which count in that one).
class TimedApplication final : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Taken first: the event may delete its receiver.
        const int type = int(event->type());
        const char *receiverClass = receiver->metaObject()->className();
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool taken = QGuiApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --m_depth;
        if (ms > longest.ms) {
            longest.ms = ms;
            longest.what = QStringLiteral("%1 to %2").arg(type).arg(QString::fromLatin1(receiverClass));
        }
        return taken;
    }

    LongestEvent longest;

private:
    int m_depth = 0;
};

TimedApplication *timedApp = nullptr;

// Where the stalls are timed: the GUI thread's event loop.
void ensureApplication()
{
    // As the app does first thing.
    giveBackFreedMemoryAsFreed();
    timedApp = ensureOffscreenApplication<TimedApplication>();
}

// The GUI thread's own CPU time, in milliseconds: on a loaded machine a gap
// between two turns of the event loop is mostly other programs' turn.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two turns of a 1 ms timer, and the most CPU time
// the GUI thread spent between two turns.
struct Stall
{
    double wallMs = 0;
    double cpuMs = 0;
    // The longest single event in it.
    LongestEvent event;
    // From the action until done() first held.
    double doneMs = 0;

    void add(const Stall &other)
    {
        wallMs = std::max(wallMs, other.wallMs);
        cpuMs = std::max(cpuMs, other.cpuMs);
        if (other.event.ms > event.ms)
            event = other.event;
    }
};

// Runs the event loop until done() holds and a few more frames went by,
// and gives its longest stall, the action itself included.
Stall longestStall(const std::function<void()> &action, const std::function<bool()> &done)
{
    QElapsedTimer sinceLast;
    double cpuAtLast = threadCpuMs();
    Stall longest;
    auto turn = [&] {
        const double cpu = threadCpuMs();
        longest.wallMs = std::max(longest.wallMs, double(sinceLast.nsecsElapsed()) / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, cpu - cpuAtLast);
        sinceLast.restart();
        cpuAtLast = cpu;
    };
    timedApp->longest = {};
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, turn);
    beat.start();
    sinceLast.start();
    action();
    QElapsedTimer total;
    total.start();
    QElapsedTimer settledFor;
    while (total.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        turn();
        if (!done()) {
            settledFor.invalidate();
            continue;
        }
        if (!settledFor.isValid()) {
            settledFor.start();
            longest.doneMs = double(total.nsecsElapsed()) / 1e6;
        }
        // Long enough for the scene to draw what changed.
        if (settledFor.elapsed() > 150)
            break;
    }
    longest.event = timedApp->longest;
    return longest;
}

// The window over the year, its scene on screen, loaded at a month.
struct Bench
{
    Bench()
        : history(year())
        , reader(qEnvironmentVariable("KIVIMO_BENCH_DB").isEmpty()
                     ? history.dir.filePath(QStringLiteral("kivimo.sqlite"))
                     : qEnvironmentVariable("KIVIMO_BENCH_DB"))
        , rig(history.store.get())
        , window(rig.monitor, history.store.get(), reader, rig.defaults, rig.clock, Calendar{})
    {
        QQmlComponent component(&engine);
        component.setData("import Kivimo.TimelineWindow\nTimelineScene {}", QUrl());
        scene.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&window)}})));
        if (!scene)
            qFatal("the scene did not load: %s", qPrintable(component.errorString()));
        window.setRange(TimelineRange::Month);
        scene->resize(1280, 800);
        scene->show();
        settle();
    }

    bool settled() const { return !window.loading() && !window.building(); }
    void settle()
    {
        longestStall([] {}, [this] { return settled(); });
    }

    Year &history;
    StoreReader reader;
    Rig rig;
    TimelineWindowModel window;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> scene;
};

Bench &bench()
{
    ensureApplication();
    static Bench made;
    return made;
}

void report(benchmark::State &state, const Stall &longest)
{
    state.counters["longest_stall_ms"] = longest.wallMs;
    state.counters["longest_stall_cpu_ms"] = longest.cpuMs;
    state.counters["longest_event_ms"] = longest.event.ms;
    // The event type and its receiver.
    state.SetLabel(longest.event.what.toStdString());
}

// Times `to` from the state `from` leaves, each iteration.
void measure(benchmark::State &state, const std::function<void(TimelineWindowModel &)> &from,
             const std::function<void(TimelineWindowModel &)> &to)
{
    Bench &b = bench();
    Stall longest;
    for (auto _ : state) {
        state.PauseTiming();
        from(b.window);
        b.settle();
        state.ResumeTiming();
        const Stall stall = longestStall([&] { to(b.window); }, [&] { return b.settled(); });
        longest.add(stall);
    }
    // Back where every benchmark starts.
    b.window.setRange(TimelineRange::Month);
    b.window.setFilter(TimelineFilter::All);
    b.window.setSearch({});
    b.window.clearPickedApp();
    b.settle();
    report(state, longest);
    state.counters["rows"] = double(b.window.rows().size());
}

// What the process holds, with the heap the program has allocated and not
// freed, in MiB.
struct Footprint
{
    Memory pages;
    double heapInUse = 0;
    // Free but kept by the allocator, in every thread's heap.
    double heapFree = 0;
};

// With KIVIMO_BENCH_SMAPS naming a folder, each footprint also leaves the
// process's mappings there (<name>.smaps), to see which of them grew.
Footprint footprint(const char *name)
{
    if (const QString folder = qEnvironmentVariable("KIVIMO_BENCH_SMAPS"); !folder.isEmpty()) {
        QFile mappings(QStringLiteral("/proc/self/smaps"));
        QFile kept(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".smaps"));
        if (mappings.open(QIODevice::ReadOnly) && kept.open(QIODevice::WriteOnly))
            kept.write(mappings.readAll());
    }
    Footprint now{memoryOf(QCoreApplication::applicationPid()), 0};
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    now.heapInUse = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    now.heapFree = double(heap.fordblks) / (1024.0 * 1024.0);
#endif
    return now;
}

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // As the app's own event loop does at every turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The app's memory around the Timeline's first opening: before it, with the
// window on screen at the range, after it closed; then a second opening
// (how long it takes to show its rows again, and its longest pause) and
// close. The window is made, shown and closed by the app's window
// controller, as the app registers it; "closed" is taken once the window
// has given back its rows and its scene.
void OpeningMemory(benchmark::State &state, TimelineRange range)
{
    ensureApplication();
    Year &history = year();
    const QString kept = qEnvironmentVariable("KIVIMO_BENCH_DB");
    StoreReader reader(kept.isEmpty() ? history.dir.filePath(QStringLiteral("kivimo.sqlite")) : kept);
    Rig rig(history.store.get());
    QQmlEngine engine;
    // The app at rest has shown its popover once before any window opens:
    // Qt Quick, its renderer, the kit and the fonts are loaded, and the
    // popover stays made, hidden. A window of the kit's pieces stands in
    // for it, so that what the Timeline adds is what stays.
    QQmlComponent kit(&engine);
    kit.setData(R"(import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
Window {
    width: 380
    height: 560
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        SectionLabel { title: "Right now" }
        Sticker { title: "Nobody is listening"; subtitle: "Kivimo keeps watch"; Layout.fillWidth: true }
        RowLayout {
            spacing: 10
            AppIcon { bundleID: "com.example.app"; size: 32 }
            Text { text: "App 1 · 3 min"; font: Fonts.textFont(15, Font.Bold); color: Colors.ink }
            SensorTag { sensor: "mic"; vertical: 2; horizontal: 7 }
            BustedSticker {}
        }
        StatTile { value: "12"; caption: "microphone, 3 hours"; Layout.fillWidth: true }
        InkButton { title: "Open timeline"; primary: true; wide: true; size: 15; radius: 14 }
        Text { text: "While you were away"; font: Fonts.displayFont(22); color: Colors.ink }
    }
})",
                QUrl());
    std::unique_ptr<QQuickWindow> popover(qobject_cast<QQuickWindow *>(kit.create()));
    if (!popover)
        qFatal("the popover's stand-in did not load: %s", qPrintable(kit.errorString()));
    popover->setPersistentGraphics(false);
    popover->setPersistentSceneGraph(false);
    popover->show();
    runEventsFor(500);
    popover->hide();
    popover->releaseResources();
    TimelineWindowModel window(rig.monitor, history.store.get(), reader, rig.defaults, rig.clock, Calendar{});
    window.setRange(range);
    WindowController windows(engine);
    const QString id = QStringLiteral("timeline");
    windows.registerScene(id,
                          SceneEntry{QStringLiteral("Kivimo.TimelineWindow"),
                                     QStringLiteral("TimelineScene"),
                                     [&window]() {
                                         return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&window)}};
                                     },
                                     {},
                                     TimelineWindowModel::KeepRowsHiddenMs});
    const auto settled = [&] { return !window.loading() && !window.building(); };
    const auto close = [&] {
        windows.closeWindow(id);
        // Past the time a closed window keeps its rows and scene for a quick reopen.
        runEventsFor(TimelineWindowModel::KeepRowsHiddenMs + 1500);
    };
    Footprint before;
    Footprint shown;
    Footprint closed;
    Footprint closedAgain;
    Stall reopen;
    qsizetype rows = 0;
    for (auto _ : state) {
        runEventsFor(1000);
        before = footprint("before");
        longestStall([&] { windows.openWindow(id); }, settled);
        rows = window.rows().size();
        shown = footprint("shown");
        close();
        closed = footprint("closed");
        reopen = longestStall([&] { windows.openWindow(id); }, settled);
        close();
        closedAgain = footprint("closed_again");
    }
    state.counters["rows"] = double(rows);
    const auto record = [&](const char *name, const Footprint &at) {
        const std::string prefix(name);
        state.counters[prefix + "_rss_MiB"] = at.pages.rssMib;
        state.counters[prefix + "_private_MiB"] = at.pages.privateMib;
        state.counters[prefix + "_anonymous_MiB"] = at.pages.anonymousMib;
        state.counters[prefix + "_heap_MiB"] = at.heapInUse;
        state.counters[prefix + "_heap_free_MiB"] = at.heapFree;
    };
    record("before", before);
    record("shown", shown);
    record("closed", closed);
    record("closed_again", closedAgain);
    state.SetLabel(reopen.event.what.toStdString());
    state.counters["reopen_ms"] = reopen.doneMs;
    state.counters["reopen_longest_stall_ms"] = reopen.wallMs;
}
// First, before any other benchmark has made a window.
BENCHMARK_CAPTURE(OpeningMemory, month, TimelineRange::Month)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(OpeningMemory, day, TimelineRange::Day)->Unit(benchmark::kMillisecond)->Iterations(1);

void FirstMonthLoad(benchmark::State &state)
{
    ensureApplication();
    Year &history = year();
    const QString kept = qEnvironmentVariable("KIVIMO_BENCH_DB");
    StoreReader reader(kept.isEmpty() ? history.dir.filePath(QStringLiteral("kivimo.sqlite")) : kept);
    Rig rig(history.store.get());
    Stall longest;
    for (auto _ : state) {
        TimelineWindowModel window(rig.monitor, history.store.get(), reader, rig.defaults, rig.clock, Calendar{});
        window.setRange(TimelineRange::Month);
        const Stall stall =
            longestStall([&] { window.setActive(true); }, [&] { return !window.loading() && !window.building(); });
        longest.add(stall);
    }
    report(state, longest);
}
BENCHMARK(FirstMonthLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void RangeDayToMonth(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setRange(TimelineRange::Day); },
        [](TimelineWindowModel &w) { w.setRange(TimelineRange::Month); });
}
BENCHMARK(RangeDayToMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

void RangeMonthToDay(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setRange(TimelineRange::Month); },
        [](TimelineWindowModel &w) { w.setRange(TimelineRange::Day); });
}
BENCHMARK(RangeMonthToDay)->Unit(benchmark::kMillisecond)->Iterations(3);

void RangeWeekToMonth(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setRange(TimelineRange::Week); },
        [](TimelineWindowModel &w) { w.setRange(TimelineRange::Month); });
}
BENCHMARK(RangeWeekToMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

void RangeMonthToWeek(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setRange(TimelineRange::Month); },
        [](TimelineWindowModel &w) { w.setRange(TimelineRange::Week); });
}
BENCHMARK(RangeMonthToWeek)->Unit(benchmark::kMillisecond)->Iterations(3);

void FilterAllToMicrophone(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::All); },
        [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::Mic); });
}
BENCHMARK(FilterAllToMicrophone)->Unit(benchmark::kMillisecond)->Iterations(3);

void FilterMicrophoneToAll(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::Mic); },
        [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::All); });
}
BENCHMARK(FilterMicrophoneToAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void FilterAllToBusted(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::All); },
        [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::Busted); });
}
BENCHMARK(FilterAllToBusted)->Unit(benchmark::kMillisecond)->Iterations(3);

void FilterBustedToAll(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::Busted); },
        [](TimelineWindowModel &w) { w.setFilter(TimelineFilter::All); });
}
BENCHMARK(FilterBustedToAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// "7" finds App 7, App 17 and App 27: one keystroke.
void SearchOneKeystroke(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setSearch({}); },
        [](TimelineWindowModel &w) { w.setSearch(QStringLiteral("7")); });
}
BENCHMARK(SearchOneKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

void SearchCleared(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.setSearch(QStringLiteral("7")); },
        [](TimelineWindowModel &w) { w.setSearch({}); });
}
BENCHMARK(SearchCleared)->Unit(benchmark::kMillisecond)->Iterations(3);

void PickApp(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.clearPickedApp(); },
        [](TimelineWindowModel &w) { w.togglePickedApp(bundleOf(5), QStringLiteral("App 5")); });
}
BENCHMARK(PickApp)->Unit(benchmark::kMillisecond)->Iterations(3);

void UnpickApp(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.pickApp(bundleOf(5), QStringLiteral("App 5")); },
        [](TimelineWindowModel &w) { w.togglePickedApp(bundleOf(5), QStringLiteral("App 5")); });
}
BENCHMARK(UnpickApp)->Unit(benchmark::kMillisecond)->Iterations(3);

void SelectRow(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.closePanel(); },
        [](TimelineWindowModel &w) { w.toggleRow(w.list()->items().value(3).key); });
}
BENCHMARK(SelectRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void DeselectRow(benchmark::State &state)
{
    measure(
        state, [](TimelineWindowModel &w) { w.showRow(w.list()->items().value(3).key); },
        [](TimelineWindowModel &w) { w.closePanel(); });
}
BENCHMARK(DeselectRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void RevisionReload(benchmark::State &state)
{
    Bench &b = bench();
    measure(
        state, [](TimelineWindowModel &) {},
        [&](TimelineWindowModel &) { b.rig.monitor.forgetRuling(QStringLiteral("nobody"), Sensor::mic); });
}
BENCHMARK(RevisionReload)->Unit(benchmark::kMillisecond)->Iterations(3);

void ClockTick(benchmark::State &state)
{
    Bench &b = bench();
    measure(
        state, [](TimelineWindowModel &) {},
        [&](TimelineWindowModel &w) {
            b.rig.clock.advance(30);
            w.tick();
        });
}
BENCHMARK(ClockTick)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
