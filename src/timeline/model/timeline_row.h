// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <set>

#include <QList>
#include <QString>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"

// The gap the window allows between an app's mic and camera events for them
// to stay one row.
inline constexpr double SessionGapSeconds = 5.0;

// One line of the Timeline list: either one app's mic and camera events,
// chained while they follow each other closely, or one app's network use in
// one clock hour (then net is present and sensors is {network}).
struct TimelineRow
{
    QString bundleID;
    QString name;
    std::set<Sensor> sensors;
    Date start = 0;
    // Absent while the row is still going.
    std::optional<Date> end;
    // The Mac's state when the first event began; active for a network row.
    MacContext context = MacContext::active;
    bool flagged = false;
    std::optional<NetHour> net;
    // Mic-camera row: its events, earliest first. Network row: the app's
    // uploads that began inside the hour.
    QList<EventRecord> sessions;

    // What views key the row by and the window remembers a selection by:
    // bundle identifier, "@", the start in seconds, and "/net" for a network row.
    QString id() const;

    bool operator==(const TimelineRow &) const = default;
};

// A network hour is Busted when a Busted upload began within it.
bool isBusted(const NetHour &hour);

// The mic-camera rows of the events: per app, each event joins the row
// before it when it starts at most gapSeconds after that row's end; a row
// still going takes every later event of its app. Newest first.
QList<TimelineRow> buildSessionRows(const QList<EventRecord> &events, double gapSeconds);

// One network row per hour, in the order of the hours, with the app's
// network events of that hour. An hour that has not ended by now is still going.
QList<TimelineRow> buildNetRows(const QList<NetHour> &hours, const QList<EventRecord> &events, Date now);

// Later start first; rows with the same start keep their order.
void sortRowsNewestFirst(QList<TimelineRow> &rows);
