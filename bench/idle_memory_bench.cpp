// SPDX-License-Identifier: MIT
// What the tray app holds while it sits in the tray all day, and what a click
// on its icon costs: the app as built (or the program KIVIMO_BENCH_APP names,
// for a before-and-after), on an X server of 1366x768 drawing with Mesa, with
// a private session bus, a panel's tray, and the home of a user already
// onboarded, so no window opens by itself. Reports its resident and private
// memory after a few idle seconds, with the popover shown, and once it is
// hidden again; and how long after the click the popover's first frame came,
// as the app saw it and as seen from outside (the click sent on the bus to the
// app's word of the frame).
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
#include "scratch_home.h"
#include "support/event_loop.h"
#include "support/private_bus.h"
#include "xvfb_server.h"

namespace {

constexpr int IdleMs = 4000;
constexpr int ShownMs = 1500;

struct Memory
{
    double rssMib = 0;
    double privateMib = 0;
};

// From /proc/<pid>/smaps_rollup: all resident pages, and those no other
// process shares.
Memory memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory memory;
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mib = fields[1].toDouble() / 1024.0;
        if (fields[0] == "Rss:")
            memory.rssMib = mib;
        else if (fields[0] == "Private_Clean:" || fields[0] == "Private_Dirty:")
            memory.privateMib += mib;
    }
    return memory;
}

void click(QDBusConnection &bus, const QString &item)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 1340 << 12;
    bus.asyncCall(activate);
}

void pause(int ms)
{
    waitUntil([]() { return false; }, ms);
}

void BM_TrayAppMemoryAndFirstPopoverFrame(benchmark::State &state)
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
    const QString program = qEnvironmentVariable("KIVIMO_BENCH_APP", QStringLiteral(KIVIMO_BINARY));

    Memory idle;
    Memory shown;
    Memory hidden;
    double appFrameMs = -1;
    double outsideFrameMs = -1;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray errors;
        QObject::connect(&app, &QProcess::readyReadStandardError, [&]() { errors += app.readAllStandardError(); });
        app.start(program, {});
        if (!app.waitForStarted(10'000)
            || !waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 30'000)) {
            state.SkipWithError("the app did not reach the tray");
            return;
        }
        const QString item = watcher.registeredItems().first();
        pause(IdleMs);
        idle = memoryOf(app.processId());

        errors.clear();
        QElapsedTimer clicked;
        clicked.start();
        click(panel, item);
        const QRegularExpression said(QStringLiteral("first frame came (\\d+) ms"));
        if (waitUntil([&]() { return said.match(QString::fromUtf8(errors)).hasMatch(); }, 20'000)) {
            outsideFrameMs = double(clicked.elapsed());
            appFrameMs = said.match(QString::fromUtf8(errors)).captured(1).toDouble();
        }
        pause(ShownMs);
        shown = memoryOf(app.processId());
        click(panel, item);
        pause(ShownMs);
        hidden = memoryOf(app.processId());

        app.terminate();
        if (!app.waitForFinished(20'000))
            app.kill();
        watcher.withdraw();
        watcher.offer();
    }
    state.counters["idle_rss_MiB"] = idle.rssMib;
    state.counters["idle_private_MiB"] = idle.privateMib;
    state.counters["popover_rss_MiB"] = shown.rssMib;
    state.counters["popover_private_MiB"] = shown.privateMib;
    state.counters["hidden_rss_MiB"] = hidden.rssMib;
    state.counters["hidden_private_MiB"] = hidden.privateMib;
    state.counters["first_frame_ms"] = appFrameMs;
    state.counters["click_to_frame_ms"] = outsideFrameMs;
}
BENCHMARK(BM_TrayAppMemoryAndFirstPopoverFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
