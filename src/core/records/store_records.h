// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>

#include "core/records/enums.h"
#include "core/records/records.h"

// Result records of the store's own queries.

// Network use of one app in one clock hour.
struct NetHour
{
    QString bundleID;
    QString name;
    Date hour = 0;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    int servers = 0;
    QString topHost;
    // Start of the earliest Busted upload of the app that began within the hour.
    std::optional<Date> bustedAt;

    bool operator==(const NetHour &) const = default;
};

// Bytes of one host in one app-hour.
struct HostUsage
{
    QString host;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;

    bool operator==(const HostUsage &) const = default;
};

// Bytes sent to one host over a period.
struct HostSent
{
    QString host;
    qint64 sent = 0;

    bool operator==(const HostSent &) const = default;
};

// What the profile panel shows about one app.
struct AppProfile
{
    QString name;
    // Left empty by the store; the profile panel fills it.
    QMap<Sensor, int> monthCounts;
    std::optional<Date> lastSeen;
    bool isLive = false;
    // The most recent flagged event not yet reviewed.
    std::optional<EventRecord> flag;
    int servers = 0;
    qint64 sent = 0;
    // The first three hosts by bytes sent.
    QList<HostSent> talksTo;

    bool operator==(const AppProfile &) const = default;
};

// Whether an app used a sensor before, and before in a given local hour of the day.
struct UsageHistory
{
    bool usedBefore = false;
    bool usedInHour = false;

    bool operator==(const UsageHistory &) const = default;
};

// Bytes an app sent in one clock hour over all hosts, and the host that got most.
struct HourUpload
{
    qint64 bytes = 0;
    QString host;

    bool operator==(const HourUpload &) const = default;
};
