// SPDX-License-Identifier: MIT
// Trusting only what the hardware confirms.
#include "core/monitor/sensor_monitor.h"

#include "platform/audio_input.h"
#include "platform/camera_input.h"

// Records when each sensor's hardware was first seen running and forgets a sensor once it stops,
// so effectiveUses counts an attribution only while its hardware runs and times the unattributed
// grace from that start.
void SensorMonitor::updateHardware(Date now)
{
    const bool running[] = {m_platform.audio.isRunning(), m_platform.camera.isRunning()};
    const Sensor sensors[] = {Sensor::mic, Sensor::camera};
    for (int i = 0; i < 2; ++i) {
        // try_emplace leaves an existing entry untouched, so a sensor keeps the tick it was first
        // seen running.
        if (running[i])
            m_hardwareOnSince.try_emplace(sensors[i], now);
        else
            m_hardwareOnSince.erase(sensors[i]);
    }
}

QSet<Use> SensorMonitor::effectiveUses(const std::map<Sensor, Date> &hardwareOnSince, const QSet<Use> &attributed,
                                       Date now, double grace)
{
    QSet<Use> uses;
    for (const auto &[sensor, onSince] : hardwareOnSince) {
        bool named = false;
        for (const Use &use : attributed) {
            if (use.sensor == sensor) {
                uses.insert(use);
                named = true;
            }
        }
        // Only a running sensor with no attributed use gets the unattributed use, and only after
        // grace: hardware on at 100 with grace 3 gives it from 103.
        if (!named && now - onSince >= grace)
            uses.insert(Use{sensor, UnattributedID});
    }
    return uses;
}
