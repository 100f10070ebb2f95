// SPDX-License-Identifier: MIT
// Cost of the monitor's tick: the usual 2-second tick that finds no change
// (the hardware checks are doubles here, so they cost next to nothing), and a
// full tick, where a use ends and another starts, over a year of history.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/identity/app_identity.h"
#include "core/monitor/usage_ingestion.h"
#include "core/notify/notifier.h"
#include "core/store/store.h"
#include "monitor_rig.h"
#include "year_history.h"

namespace {

QByteArray attributionLine(const QStringList &entries)
{
    QJsonObject object;
    object.insert(
        QStringLiteral("eventMessage"),
        QStringLiteral("Active activity attributions changed to ")
            + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact)));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void TickWithNoChange(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<Store> store = Store::open(dir.filePath(QStringLiteral("kivimo.sqlite")));
    Rig rig(store.get());
    rig.audio.running = true;
    rig.camera.running = true;
    rig.probe.readLogLine(
        attributionLine({QStringLiteral("mic:org.example.Talk"), QStringLiteral("cam:org.example.Talk"),
                         QStringLiteral("mic:org.example.Record")}));
    const qint64 revision = rig.monitor.revision();

    Date now = rig.clock.time;
    for (auto _ : state) {
        now += 0.001;
        rig.probe.tick(now);
    }
    if (rig.monitor.revision() != revision)
        state.SkipWithError("a tick found a change");
}
BENCHMARK(TickWithNoChange);

// Two apps take turns at the microphone, so every tick closes one event and
// opens another: the prune of a new day aside, the most a tick does.
void FullTickAtAYear(benchmark::State &state)
{
    Rig rig(year().store.get());
    rig.audio.running = true;
    const QByteArray turns[] = {attributionLine({QStringLiteral("mic:") + bundleOf(3)}),
                                attributionLine({QStringLiteral("mic:") + bundleOf(4)})};
    int turn = 0;
    rig.probe.readLogLine(turns[turn]);
    const qint64 revision = rig.monitor.revision();
    for (auto _ : state) {
        rig.clock.advance(2);
        turn = 1 - turn;
        rig.probe.readLogLine(turns[turn]);
    }
    if (rig.monitor.revision() - revision != static_cast<qint64>(state.iterations()))
        state.SkipWithError("a tick found no change");
}
BENCHMARK(FullTickAtAYear)->Unit(benchmark::kMillisecond);

// One pull of 30 programs x 10 hosts in the current hour, while the Mac is
// idle: every row is an addition to a stored one after the first pull.
void UsageIngestionOf300Rows(benchmark::State &state)
{
    MemoryBundle bundles;
    MemoryWorkspace workspace;
    AppIdentity identity(bundles, workspace);
    FakeNotificationCenter center;
    MemoryDefaults defaults;
    FakeClock clock(Now);
    Notifier notifier(center, defaults, clock);
    UsageIngestion ingestion(year().store.get(), identity, notifier);
    QList<NetUsage> records;
    for (int app = 0; app < 30; ++app) {
        for (int host = 0; host < 10; ++host)
            records.append({QStringLiteral("/usr/bin/program%1").arg(app),
                            QStringLiteral("host%1.example.net").arg(host), Now, 1000, 2000});
    }
    for (auto _ : state)
        ingestion.ingestUsage(records, MacContext::idle, Now - HourSeconds, Now + 60);
    state.counters["rows"] = static_cast<double>(records.size());
}
BENCHMARK(UsageIngestionOf300Rows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
