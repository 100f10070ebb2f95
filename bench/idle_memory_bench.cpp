// SPDX-License-Identifier: MIT
// What the tray app holds while it sits in the tray all day, and what a click
// on its icon costs: the app as built (or the program KIVIMO_BENCH_APP names,
// for a before-and-after), on an X server of 1366x768 drawing with Mesa, with
// a private session bus, a panel's tray, and the home of a user already
// onboarded, so no window opens by itself. Reports its resident and private
// memory after a few idle seconds, with the popover shown, and once it is
// hidden again; and how long after the click the popover's first frame came,
// as the app saw it and as seen from outside (the click sent on the bus to the
// app's word of the frame), with the CPU time the app's GUI thread (and all
// its threads) spent on it, which a loaded machine does not stretch; the same
// for a second opening. KIVIMO_BENCH_APP may name several programs, split by
// ':', each measured in turn in the same run.
#include <optional>

#include <benchmark/benchmark.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "fake_status_notifier_watcher.h"
#include "process_memory.h"
#include "scratch_home.h"
#include "support/event_loop.h"
#include "support/private_bus.h"
#include "xvfb_server.h"

namespace {

constexpr int IdleMs = 4000;
constexpr int ShownMs = 1500;

struct FirstFrame
{
    double appMs = -1;
    double outsideMs = -1;
    double guiCpuMs = -1;
    double processCpuMs = -1;
    // Where the app says the time went.
    QString appSays;
};

// How long the threads of pid have run on a CPU, in milliseconds, from their
// schedstat (nanoseconds, unlike the ticks of stat): the GUI thread alone
// (the one whose id is the process's), and all of them.
struct CpuTime
{
    double guiMs = 0;
    double processMs = 0;
};

CpuTime cpuOf(qint64 pid)
{
    CpuTime cpu;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue;
        const double ms = schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        cpu.processMs += ms;
        if (task.toLongLong() == pid)
            cpu.guiMs = ms;
    }
    return cpu;
}

void click(QDBusConnection &bus, const QString &item)
{
    QDBusMessage activate =
        QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << 1340 << 12;
    bus.asyncCall(activate);
}

void pause(int ms)
{
    waitUntil([]() { return false; }, ms);
}

void BM_TrayAppMemoryAndFirstPopoverFrame(benchmark::State &state, const QString &program)
{
    ensureCoreApplication();
    XvfbServer x(QStringLiteral("1366x768"));
    PrivateBus bus;
    if (!x.isRunning() || !bus.isRunning()) {
        state.SkipWithError("no X server or no private bus");
        return;
    }
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    FakeStatusNotifierWatcher watcher(panel);
    if (!watcher.offer()) {
        state.SkipWithError("no tray");
        return;
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral(".config/Kivimo"));
    QFile settings(home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf")));
    if (!settings.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no scratch home");
        return;
    }
    settings.write("[General]\nonboarded=true\n");
    settings.close();

    QProcessEnvironment env = scratchHomeEnvironment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("io.kivimo.Kivimo.app.debug=true"));

    Memory idle;
    Memory shown;
    Memory hidden;
    FirstFrame first;
    FirstFrame again;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray errors;
        QObject::connect(&app, &QProcess::readyReadStandardError, [&]() { errors += app.readAllStandardError(); });
        app.start(program, {});
        if (!app.waitForStarted(10'000) || !waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 30'000)) {
            state.SkipWithError("the app did not reach the tray");
            return;
        }
        const QString item = watcher.registeredItems().first();
        pause(IdleMs);
        idle = memoryOf(app.processId());

        // A click that opens the popover: the time to its first frame as
        // seen from outside (the click sent on the bus to the app's word of
        // the frame) and as the app saw it, and the CPU time the app spent
        // meanwhile, on its GUI thread and in all.
        const QRegularExpression said(QStringLiteral("first frame came (\\d+) ms([^\\n]*)"));
        const auto open = [&](FirstFrame &frame) {
            errors.clear();
            const CpuTime before = cpuOf(app.processId());
            QElapsedTimer clicked;
            clicked.start();
            click(panel, item);
            if (!waitUntil([&]() { return said.match(QString::fromUtf8(errors)).hasMatch(); }, 20'000))
                return;
            frame.outsideMs = double(clicked.elapsed());
            const CpuTime after = cpuOf(app.processId());
            const QRegularExpressionMatch found = said.match(QString::fromUtf8(errors));
            frame.appMs = found.captured(1).toDouble();
            frame.appSays = found.captured(0);
            frame.guiCpuMs = after.guiMs - before.guiMs;
            frame.processCpuMs = after.processMs - before.processMs;
        };
        open(first);
        pause(ShownMs);
        shown = memoryOf(app.processId());
        click(panel, item);
        pause(ShownMs);
        hidden = memoryOf(app.processId());
        open(again);
        pause(ShownMs);
        click(panel, item);
        pause(ShownMs);

        app.terminate();
        if (!app.waitForFinished(20'000))
            app.kill();
        watcher.withdraw();
        watcher.offer();
    }
    state.SetLabel(first.appSays.toStdString());
    state.counters["idle_rss_MiB"] = idle.rssMib;
    state.counters["idle_private_MiB"] = idle.privateMib;
    state.counters["popover_rss_MiB"] = shown.rssMib;
    state.counters["popover_private_MiB"] = shown.privateMib;
    state.counters["hidden_rss_MiB"] = hidden.rssMib;
    state.counters["hidden_private_MiB"] = hidden.privateMib;
    state.counters["first_frame_ms"] = first.appMs;
    state.counters["click_to_frame_ms"] = first.outsideMs;
    state.counters["first_gui_cpu_ms"] = first.guiCpuMs;
    state.counters["first_process_cpu_ms"] = first.processCpuMs;
    state.counters["again_click_to_frame_ms"] = again.outsideMs;
    state.counters["again_gui_cpu_ms"] = again.guiCpuMs;
}
} // namespace

int main(int argc, char **argv)
{
    const QStringList programs = qEnvironmentVariable("KIVIMO_BENCH_APP", QStringLiteral(KIVIMO_BINARY))
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &program : programs)
        benchmark::RegisterBenchmark(("BM_TrayAppMemoryAndFirstPopoverFrame/" + program).toUtf8().constData(),
                                     BM_TrayAppMemoryAndFirstPopoverFrame, program)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
