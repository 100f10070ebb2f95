// SPDX-License-Identifier: MIT
#pragma once

#include "core/monitor/sensor_monitor.h"
#include "platform/session_events.h"
#include "support/fake_audio_input.h"
#include "support/fake_camera_input.h"
#include "support/fake_clock.h"
#include "support/fake_idle_clock.h"
#include "support/fake_line_stream.h"
#include "support/fake_notification_center.h"
#include "support/fake_user_groups.h"
#include "support/memory_bundle.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"
#include "support/sensor_monitor_probe.h"
#include "year_history.h"

// The test doubles of the hardware and the session, and the monitor over
// them, nine hours after the generated year ends.
struct Rig
{
    explicit Rig(Store *store)
        : clock(Now + 9 * HourSeconds)
        , monitor(store, nullptr,
                  MonitorPlatform{defaults, clock, audio, camera, idle, session, center, bundles, workspace, groups,
                                  streams, Calendar{}},
                  MonitorOptions{})
        , probe(monitor)
    {
        defaults.setValue(QStringLiteral("installedAt"), YearStart);
        // The first tick prunes: keep the generated year.
        defaults.setValue(QStringLiteral("keepDays"), 365);
    }

    MemoryDefaults defaults;
    FakeClock clock;
    FakeAudioInput audio;
    FakeCameraInput camera;
    FakeIdleClock idle;
    SessionEvents session;
    FakeNotificationCenter center;
    MemoryBundle bundles;
    MemoryWorkspace workspace;
    FakeUserGroups groups;
    FakeLineStreams streams;
    SensorMonitor monitor;
    SensorMonitorProbe probe;
};
