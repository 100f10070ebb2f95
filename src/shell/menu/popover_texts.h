// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/monitor/sensor_monitor.h"
#include "core/records/records.h"

// What the popover's sticker, live rows and tiles say about the monitor's
// state. Pure: the caller passes the state and the time.

// "All quiet right now", "1 app tapping right now", "3 apps tapping right now".
QString liveCountText(const QList<LiveApp> &live);

// The sticker's second line: who holds which sensor now, or how the day went.
QString statusText(const QList<LiveApp> &live, const SensorCounts &todayCounts);

// How long a live app has been at it: "Just started", "12 min and counting",
// "1 hr 5 min and counting"; an unattributed app says first that the system
// did not name it. A start after now (the clock was set back) reads as just
// started.
QString liveDurationText(const LiveApp &app, Date now);

// The app's sensors in the fixed order mic, camera, network.
QList<Sensor> sensorsInOrder(const LiveApp &app);

// One of the three "Today so far" tiles.
struct TodayTile
{
    QString value;
    QString caption;
    // The accessibility hint; empty when there is none.
    QString hint;

    bool operator==(const TodayTile &) const = default;
};

// Mic, camera and network counts; the network tile shows a dash while the
// network watch is not working.
QList<TodayTile> todayTiles(const SensorCounts &todayCounts, bool watchingNetwork);
