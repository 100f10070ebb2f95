// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "core/store/store.h"

// One year of plausible history for the benchmarks: 30 apps, 40 mic and
// camera events a day, 300 net_usage rows an hour, 8 Mac-state spans a day
// and 3 Busted uploads a week, written with the program's own statements.

inline constexpr double HourSeconds = 3600;
inline constexpr double DaySeconds = 86400;
inline constexpr int YearDays = 365;
inline constexpr int AppCount = 30;
inline constexpr int HostsPerApp = 10; // 30 apps x 10 hosts = 300 usage rows an hour
inline constexpr int SensorEventsPerDay = 40; // mic and camera together
inline constexpr int MacSpansPerDay = 8;
inline constexpr int UploadsPerWeek = 3;
// 2026-12-01 00:00 UTC: the end of the generated year.
inline constexpr double Now = 1796083200;
inline constexpr double YearStart = Now - YearDays * DaySeconds;
// Apps that use the microphone or the camera; the others only talk to the network.
inline constexpr int SensorApps = 12;

// The identifier of generated app number app: "?", a path, then bundle identifiers.
QString bundleOf(int app);

// The one year-long database, made on first use and kept for the whole run.
// KIVIMO_BENCH_DB keeps the generated year at that path and reuses it on
// later runs (for EXPLAIN QUERY PLAN, or to save the minute it takes).
struct Year
{
    Year();

    QTemporaryDir dir;
    QList<qint64> apps;
    std::unique_ptr<Store> store;
};

Year &year();
