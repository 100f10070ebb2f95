// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_row.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <QHash>

namespace {

// A network hour is a fixed 3600 seconds.
constexpr double SecondsPerHour = 3600;

// A one-event row; mergeEvent grows it. Its start and context stay those of this first event.
TimelineRow rowFromEvent(const EventRecord &event)
{
    TimelineRow row;
    row.bundleID = event.bundleID;
    row.name = event.name;
    row.sensors = {event.sensor};
    row.start = event.start;
    row.end = event.end;
    row.context = event.context;
    row.flagged = event.flagged();
    row.sessions = {event};
    return row;
}

void mergeEvent(TimelineRow &row, const EventRecord &event)
{
    // The row is open if either side is open; otherwise the later end wins.
    if (!row.end || !event.end)
        row.end.reset();
    else
        row.end = std::max(*row.end, *event.end);
    row.sensors.insert(event.sensor);
    row.flagged = row.flagged || event.flagged();
    row.sessions.append(event);
}

// The shortest decimal that reads back to the same double, in fixed
// notation: std::to_chars would pick exponent form for large values.
QString secondsText(double seconds)
{
    // Fixed notation needs about 310 characters for the largest double and about 330 for the
    // smallest subnormal, so 400 holds either.
    char buffer[400];
    const auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(seconds, 'f');
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Example: 1700000000 becomes "1700000000.0", while 1700000000.5 stays as it is; infinity and
    // NaN get no suffix.
    if (std::isfinite(seconds) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString TimelineRow::id() const
{
    QString text = bundleID + u'@' + secondsText(start);
    if (net)
        text += QStringLiteral("/net");
    return text;
}

bool isBusted(const NetHour &hour)
{
    return hour.bustedAt.has_value();
}

QList<TimelineRow> buildSessionRows(const QList<EventRecord> &events, double gapSeconds)
{
    // Apps are visited in the order of their first event.
    QHash<QString, qsizetype> groupOf;
    QList<QList<EventRecord>> groups;
    for (const EventRecord &event : events) {
        auto it = groupOf.constFind(event.bundleID);
        if (it == groupOf.cend()) {
            it = groupOf.insert(event.bundleID, groups.size());
            groups.append(QList<EventRecord>());
        }
        groups[*it].append(event);
    }

    QList<TimelineRow> rows;
    for (QList<EventRecord> &group : groups) {
        // A stable sort, so events with equal starts keep their input order within the app.
        std::stable_sort(group.begin(), group.end(),
                         [](const EventRecord &a, const EventRecord &b) { return a.start < b.start; });
        std::optional<TimelineRow> current;
        for (const EventRecord &event : group) {
            if (current) {
                // A row still going reaches into the far future.
                const double limit =
                    current->end ? *current->end + gapSeconds : std::numeric_limits<double>::infinity();
                if (event.start <= limit) {
                    mergeEvent(*current, event);
                    continue;
                }
                // The finished row is kept, and the event that did not fit starts the next row.
                rows.append(std::move(*current));
            }
            current = rowFromEvent(event);
        }
        if (current)
            rows.append(std::move(*current));
    }
    // All apps' rows are ordered together, newest first; equal starts keep the order in which the
    // apps were first seen.
    sortRowsNewestFirst(rows);
    return rows;
}

QList<TimelineRow> buildNetRows(const QList<NetHour> &hours, const QList<EventRecord> &events, Date now)
{
    QList<TimelineRow> rows;
    rows.reserve(hours.size());
    for (const NetHour &hour : hours) {
        const Date hourEnd = hour.hour + SecondsPerHour;
        TimelineRow row;
        row.bundleID = hour.bundleID;
        row.name = hour.name;
        row.sensors = {Sensor::network};
        // A busted hour starts at the moment it was busted; any other hour starts at its
        // beginning.
        row.start = hour.bustedAt.value_or(hour.hour);
        // An hour that is still running gets no end, so the row counts as still going.
        if (hourEnd <= now)
            row.end = hourEnd;
        row.context = MacContext::active;
        row.flagged = isBusted(hour);
        row.net = hour;
        // Each hour scans every event, picking the same app's events that start within [hour,
        // hourEnd).
        for (const EventRecord &event : events) {
            if (event.bundleID == hour.bundleID && event.start >= hour.hour && event.start < hourEnd)
                row.sessions.append(event);
        }
        rows.append(std::move(row));
    }
    return rows;
}

void sortRowsNewestFirst(QList<TimelineRow> &rows)
{
    // A stable sort, so rows with equal starts keep their current order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TimelineRow &a, const TimelineRow &b) { return a.start > b.start; });
}
