// SPDX-License-Identifier: MIT
// The "While you were away" window and the popover as the app holds them,
// over a real store and the monitor on the tests' doubles, their scenes
// drawn offscreen on the GUI thread:
// - "Let them all slide" over 60 cards: the longest the event loop goes
//   without getting back to a 1 ms timer, from the press until the window
//   is gone, and the transactions it takes;
// - 100 unanswered groups while uses start and end every second: the
//   process's CPU time and its allocations per second of that, with the away
//   window made once and then hidden, and for comparison while it shows.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "shell/base/window_actions.h"
#include "shell/menu/away_model.h"
#include "shell/menu/menu_model.h"
#include "support/store_probe.h"
#include "monitor_rig.h"
#include "offscreen_app.h"

Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_MenuPlugin)

// Every allocation of the process is counted: under the address sanitizer
// by its hooks, otherwise on its way to the C library's allocator.
namespace {
std::atomic<long long> allocations{0};
}
#if defined(__SANITIZE_ADDRESS__)
// GCC ships the runtime without its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
namespace {
[[maybe_unused]] const bool counting = [] {
    __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void *, size_t) { allocations.fetch_add(1, std::memory_order_relaxed); },
        [](const volatile void *) {});
    return true;
}();
}
#else
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *block, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}
#endif

namespace {

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The away scene's window: the model's close hides it, as the app's window
// controller does.
class SceneWindows final : public WindowActions
{
public:
    void openWindow(const QString &) override
    {
        if (scene)
            scene->show();
    }
    void closeWindow(const QString &) override
    {
        if (scene)
            scene->hide();
    }
    void quit() override {}

    QQuickWindow *scene = nullptr;
};

// The monitor over a store of `groups` unanswered away groups (half of the
// apps on the mic, half on the camera, each twice), the popover's content
// and the away window made and shown once.
struct Away
{
    explicit Away(int groups)
    {
        store = Store::open(dir.filePath(QStringLiteral("kivimo.sqlite")));
        const Date night = Now - 8 * HourSeconds;
        {
            Store::Batch batch(store.get());
            for (int group = 0; group < groups; ++group) {
                const QString id = QStringLiteral("org.example.App%1").arg(group / 2);
                const std::optional<qint64> app = store->appID(id, QStringLiteral("App %1").arg(group / 2), night);
                const Sensor sensor = group % 2 ? Sensor::camera : Sensor::mic;
                for (int time = 0; time < 2; ++time) {
                    const Date start = night + group * 60 + time * 20;
                    const std::optional<qint64> event =
                        store->insertUseEvent(*app, sensor, start, MacContext::locked, {FlagReason::lockedOrIdle});
                    store->closeEvent(*event, start + 10);
                }
            }
        }
        rig = std::make_unique<Rig>(store.get());
        rig->probe.handleLock();
        rig->probe.handleUnlock();
        if (rig->monitor.away().size() != 2 * groups)
            qFatal("the away list holds %d incidents", int(rig->monitor.away().size()));

        menu = std::make_unique<MenuModel>(rig->monitor, windows, rig->defaults, rig->clock, Calendar{});
        menuView.reset(qobject_cast<QQuickItem *>(create("MenuView", menu.get())));
        away = std::make_unique<AwayModel>(rig->monitor, store.get(), windows, rig->clock, Calendar{});
        scene.reset(qobject_cast<QQuickWindow *>(create("AwayScene", away.get())));
        windows.scene = scene.get();
    }

    QObject *create(const char *type, QObject *model)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import Kivimo.Menu\n") + type + " {}\n", QUrl());
        QObject *made = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
        if (!made)
            qFatal("%s did not load: %s", type, qPrintable(component.errorString()));
        return made;
    }

    // Runs the event loop for a while so that the scene draws what changed.
    static void settle(int ms = 100)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<Rig> rig;
    SceneWindows windows;
    QQmlEngine engine;
    std::unique_ptr<MenuModel> menu;
    std::unique_ptr<QQuickItem> menuView;
    std::unique_ptr<AwayModel> away;
    std::unique_ptr<QQuickWindow> scene;
};

// The longest gap between two turns of a 1 ms timer while `action` runs and
// until `done` holds, and for a few frames after.
double longestPauseMs(const std::function<void()> &action, const std::function<bool()> &done)
{
    QElapsedTimer gap;
    double longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    beat.start();
    gap.start();
    // Run from the event loop, as a click is.
    QTimer::singleShot(0, action);
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 60'000 && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    Away::settle(150);
    longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
    return longest;
}

void LetThemAllSlide60(benchmark::State &state)
{
    ensureOffscreenApplication();
    double longest = 0;
    double windowGone = 0;
    double transactions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Away away(60);
        away.scene->show();
        Away::settle(300);
        if (away.away->groupCount() != 60)
            qFatal("the window shows %d cards", away.away->groupCount());
        const StoreProbe::Writes &writes = StoreProbe::watchWrites(*away.store);
        state.ResumeTiming();
        QElapsedTimer pressed;
        double gone = -1;
        const auto press = [&] {
            pressed.start();
            away.away->letThemAllSlide();
            if (!away.scene->isVisible())
                gone = double(pressed.nsecsElapsed()) / 1e6;
        };
        longest = std::max(longest, longestPauseMs(press, [&] { return away.rig->monitor.away().isEmpty(); }));
        windowGone = std::max(windowGone, gone);
        transactions = writes.commits;
    }
    // From the press until the window is hidden (-1: it was not).
    state.counters["window_gone_ms"] = windowGone;
    state.counters["longest_pause_ms"] = longest;
    state.counters["transactions"] = transactions;
}
BENCHMARK(LetThemAllSlide60)->Unit(benchmark::kMillisecond)->Iterations(3);

// A minute of a use starting and ending every second with 100 unanswered
// groups; the monitor ticks every 2 s, as it does in the app.
void UsesEverySecond(benchmark::State &state, bool shown)
{
    ensureOffscreenApplication();
    Away away(100);
    away.scene->show();
    Away::settle(300);
    if (!shown) {
        away.scene->hide();
        Away::settle(100);
    }
    Rig &rig = *away.rig;
    const QString app = QStringLiteral("org.example.App7");
    rig.workspace.install(app, QStringLiteral("/usr/share/applications/app7.desktop"), QStringLiteral("App 7"));
    constexpr int Seconds = 60;
    double cpuPerSecond = 0;
    double allocationsPerSecond = 0;
    for (auto _ : state) {
        const double cpu = processCpuMs();
        const long long allocated = allocations.load();
        for (int second = 0; second < Seconds; ++second) {
            rig.clock.advance(1);
            const bool starts = second % 2 == 0;
            rig.audio.running = starts;
            rig.probe.readLogLine(QByteArray(R"({"eventMessage":"Active activity attributions changed to )")
                                  + (starts ? QByteArray(R"([\"mic:org.example.App7\"]"})") : QByteArray(R"([]"})")));
            if (second % 2 == 1)
                rig.probe.tick(rig.clock.time);
            QCoreApplication::processEvents();
        }
        cpuPerSecond = (processCpuMs() - cpu) / Seconds;
        allocationsPerSecond = double(allocations.load() - allocated) / Seconds;
    }
    state.counters["cpu_ms_per_s"] = cpuPerSecond;
    state.counters["core_percent"] = cpuPerSecond / 10;
    state.counters["allocations_per_s"] = allocationsPerSecond;
    state.counters["cards"] = away.away->groupCount();
}
BENCHMARK_CAPTURE(UsesEverySecond, away_window_hidden, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(UsesEverySecond, away_window_shown, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
