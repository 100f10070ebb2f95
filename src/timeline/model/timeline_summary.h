// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/text/calendar.h"
#include "core/records/enums.h"
#include "timeline/model/timeline_row.h"

// The rows of one hour of the day.
struct HourCount
{
    int rows = 0;
    // At least one of them is Busted.
    bool flagged = false;

    bool operator==(const HourCount &) const = default;
};

// How much one app did among the rows.
struct AppActivity
{
    QString bundleID;
    // The name of the app's first row.
    QString name;
    int rows = 0;
    // The spans of its mic-camera rows, gaps between chained events included.
    double seconds = 0;
    // Bytes in and out of its network rows.
    qint64 bytes = 0;

    bool operator==(const AppActivity &) const = default;
};

inline constexpr int HoursPerDay = 24;
// The summary panel lists at most this many apps.
inline constexpr int MaxTopApps = 3;

// The figures of the summary panel for the rows on screen. A sensor missing
// from a map counts as 0.
struct TimelineSummary
{
    // Seconds of use per sensor: each mic and camera event's own duration.
    QMap<Sensor, double> seconds;
    // Rows that include each sensor.
    QMap<Sensor, int> counts;
    qint64 netBytes = 0;
    // Busted rows, and their names, each once, in row order.
    int busted = 0;
    QStringList bustedNames;
    // Index h: the rows that started in hour h of the day.
    std::array<HourCount, HoursPerDay> byHour{};
    // Distinct apps among the rows.
    int apps = 0;
    // The most active apps: most rows, then seconds, then bytes, then by name.
    QList<AppActivity> top;

    // Rows and events still going count up to now; hours are the calendar's.
    static TimelineSummary build(const QList<TimelineRow> &rows, Date now, const Calendar &calendar);

    bool operator==(const TimelineSummary &) const = default;
};
