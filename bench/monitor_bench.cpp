// SPDX-License-Identifier: MIT
// CPU cost of the monitor's tick: the usual 2-second tick that finds no change
// (the hardware checks are doubles here, so they cost next to nothing).
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/sensor_monitor.h"
#include "core/store.h"
#include "platform/session_events.h"
#include "support/fake_audio_input.h"
#include "support/fake_camera_input.h"
#include "support/fake_clock.h"
#include "support/fake_idle_clock.h"
#include "support/fake_notification_center.h"
#include "support/memory_bundle.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"

namespace {

// 2026-12-01 00:00 UTC plus nine hours.
constexpr double Now = 1796083200 + 9 * 3600;

QByteArray attributionLine(const QStringList &entries)
{
    QJsonObject object;
    object.insert(QStringLiteral("eventMessage"),
                  QStringLiteral("Active activity attributions changed to ")
                      + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact)));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void TickWithNoChange(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<Store> store = Store::open(dir.filePath(QStringLiteral("kivimo.sqlite")));
    MemoryDefaults defaults;
    FakeClock clock(Now);
    FakeAudioInput audio;
    FakeCameraInput camera;
    FakeIdleClock idle;
    SessionEvents session;
    FakeNotificationCenter center;
    MemoryBundle bundles;
    MemoryWorkspace workspace;
    SensorMonitor monitor(store.get(), nullptr,
                          MonitorPlatform{defaults, clock, audio, camera, idle, session, center, bundles, workspace},
                          MonitorOptions{});
    audio.running = true;
    camera.running = true;
    monitor.readLogLine(attributionLine({QStringLiteral("mic:org.example.Talk"), QStringLiteral("cam:org.example.Talk"),
                                         QStringLiteral("mic:org.example.Record")}));
    const qint64 revision = monitor.revision();

    Date now = Now;
    for (auto _ : state) {
        now += 0.001;
        monitor.tick(now);
    }
    if (monitor.revision() != revision)
        state.SkipWithError("a tick found a change");
}
BENCHMARK(TickWithNoChange);

} // namespace

BENCHMARK_MAIN();
