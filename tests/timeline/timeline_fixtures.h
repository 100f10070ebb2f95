// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/records/records.h"
#include "core/records/store_records.h"
#include "core/test_calendars.h"
#include "timeline/model/timeline_row.h"

// Events, hours and rows for the timeline tests, dated in the test zone.

inline EventRecord event(const char *bundleID, Sensor sensor, Date start, std::optional<Date> end,
                         QList<FlagReason> reasons = {}, MacContext context = MacContext::active)
{
    EventRecord record;
    record.bundleID = QString::fromUtf8(bundleID);
    // Tests compare row and summary names against this Name of prefix, so changing it breaks their
    // expectations.
    record.name = QStringLiteral("Name of ") + record.bundleID;
    record.sensor = sensor;
    record.start = start;
    record.end = end;
    record.context = context;
    record.reasons = reasons;
    return record;
}

// An absent bustedAt leaves the hour unbusted, whatever its byte counts; the default of one server
// and a named host gives the server-and-size line unless a case overrides them.
inline NetHour netHour(const char *bundleID, Date hour, qint64 bytesIn, qint64 bytesOut, int servers = 1,
                       const char *topHost = "example.com", std::optional<Date> bustedAt = std::nullopt)
{
    return NetHour{QString::fromUtf8(bundleID),
                   QStringLiteral("Name of ") + QString::fromUtf8(bundleID),
                   hour,
                   bytesIn,
                   bytesOut,
                   servers,
                   QString::fromUtf8(topHost),
                   bustedAt};
}

// A closed mic-camera row, as buildSessionRows makes one from a single event.
inline TimelineRow sensorRow(const char *bundleID, Date start, std::optional<Date> end, bool flagged = false,
                             Sensor sensor = Sensor::mic)
{
    // A flagged row gets a firstTime reason on its event, so the row's flag and its event's
    // reasons agree.
    const EventRecord record =
        event(bundleID, sensor, start, end, flagged ? QList<FlagReason>{FlagReason::firstTime} : QList<FlagReason>{});
    // The row's net stays empty, which is what marks it as a sensor row, and its sessions hold
    // just the one event.
    return TimelineRow{record.bundleID,    record.name, {sensor},     start,   end,
                       MacContext::active, flagged,     std::nullopt, {record}};
}

// Titles keep the order of the groups, so tests can check both which titles appear and how often,
// including a title that comes back.
inline QStringList titles(const auto &groups)
{
    QStringList result;
    for (const auto &group : groups)
        result.append(group.title);
    return result;
}
