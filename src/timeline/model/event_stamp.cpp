// SPDX-License-Identifier: MIT
#include "timeline/model/event_stamp.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/text/text.h"
#include "timeline/model/timeline_texts.h"

namespace {

// A network hour counts as a fixed 3600 seconds, not a wall-clock hour.
constexpr double SecondsPerHour = 3600;

// One sensor's events merged into a single run; the end is empty while the run is still going.
struct Span
{
    Date start = 0;
    std::optional<Date> end;
};

QList<EventStamp> netStamps(const TimelineRow &row, const NetHour &net, Date now, const Calendar &calendar)
{
    const Date hour = net.hour;
    const Date hourEnd = hour + SecondsPerHour;
    // Example: for an hour starting at 10:00 with now at 10:20, hourEnd is 11:00, which is later
    // than now, so the stamps are marked live.
    const bool hourGoing = hourEnd > now;
    // The first network event in session order marks when the upload began.
    const auto upload = std::find_if(row.sessions.cbegin(), row.sessions.cend(),
                                     [](const EventRecord &event) { return event.sensor == Sensor::network; });

    if (upload == row.sessions.cend()) {
        if (hourGoing)
            return {{QStringLiteral("Hour"),
                     isolated(timeText(hour, false, calendar)) + QStringLiteral(" \u2013 now"),
                     {},
                     true}};
        // A past hour without an upload event gets its day only when that day is not today.
        const QString day = calendar.sameDay(hour, now) ? QString() : isolated(dayText(hour, calendar));
        return {{QStringLiteral("Hour"), timeRangeText(hour, hourEnd, calendar), day, false}};
    }

    const QString day = calendar.sameDay(upload->start, now) ? QString() : dayText(upload->start, calendar);
    QString why;
    // If the upload began at or before the start of the hour, the hour's start is the reason.
    // Otherwise any context other than locked reads as idle.
    if (upload->start <= hour)
        why = QStringLiteral("the start of that hour");
    else if (upload->context == MacContext::locked)
        why = QStringLiteral("when your Mac locked");
    else
        why = QStringLiteral("when your Mac went idle");
    const EventStamp from{QStringLiteral("From"), timeText(upload->start, false, calendar),
                          joinNonEmpty({isolated(day), why}), false};
    if (hourGoing)
        return {from,
                {QStringLiteral("To"), QStringLiteral("Still counting"),
                 QStringLiteral("till ") + isolated(timeText(hourEnd, false, calendar)), true}};
    return {from,
            {QStringLiteral("To"), timeText(hourEnd, false, calendar), QStringLiteral("the end of that hour"), false}};
}

// Merges events that are close together. With a gap of G seconds, an event that starts at or
// before the last span's end plus G joins that span; a later start opens a new span.
QList<Span> spansOf(const TimelineRow &row, Sensor sensor)
{
    QList<EventRecord> events;
    for (const EventRecord &event : row.sessions) {
        if (event.sensor == sensor)
            events.append(event);
    }
    // A stable sort, so events with equal starts keep their session order.
    std::stable_sort(events.begin(), events.end(),
                     [](const EventRecord &a, const EventRecord &b) { return a.start < b.start; });

    QList<Span> spans;
    for (const EventRecord &event : events) {
        // A span still going takes no more events: each later one is a span
        // of its own.
        if (spans.isEmpty() || !spans.last().end || event.start > *spans.last().end + SessionGapSeconds) {
            spans.append({event.start, event.end});
            continue;
        }
        Span &last = spans.last();
        // An open event makes the merged span open; otherwise the later of the two ends wins.
        last.end = event.end ? std::optional<Date>(std::max(*last.end, *event.end)) : std::nullopt;
    }
    return spans;
}

QList<EventStamp> sensorStamps(const TimelineRow &row, Date now, const Calendar &calendar)
{
    const std::pair<Sensor, QString> sensors[] = {
        {Sensor::mic, QStringLiteral("Mic")},
        {Sensor::camera, QStringLiteral("Camera")},
    };
    QList<std::pair<Date, EventStamp>> keyed;
    for (const auto &[sensor, word] : sensors) {
        for (const Span &span : spansOf(row, sensor)) {
            // The day is shown only for a span that did not start today.
            const QString onDay =
                calendar.sameDay(span.start, now) ? QString() : isolated(dayText(span.start, calendar));
            keyed.append(
                {span.start, {word + QStringLiteral(" on"), timeText(span.start, true, calendar), onDay, false}});
            if (!span.end)
                continue;
            const Date end = *span.end;
            // Example: on at 23:50 yesterday and off at 00:10 today. The off stamp gets no day
            // because its time is today; it would get one only if it fell on neither the start's
            // day nor today.
            const bool dayKnown = calendar.sameDay(end, span.start) || calendar.sameDay(end, now);
            keyed.append({end,
                          {word + QStringLiteral(" off"), timeText(end, true, calendar),
                           dayKnown ? QString() : isolated(dayText(end, calendar)), false}});
        }
    }
    // Stable: with equal times mic stays before camera, and "on" before "off".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<EventStamp> stamps;
    stamps.reserve(keyed.size() + 1);
    for (auto &[key, stamp] : keyed)
        stamps.append(std::move(stamp));
    // Added after the sort, so "Ended" is always the last stamp.
    if (!row.end)
        stamps.append({QStringLiteral("Ended"), QStringLiteral("Still going"), {}, true});
    return stamps;
}

} // namespace

QList<EventStamp> eventStamps(const TimelineRow &row, Date now, const Calendar &calendar)
{
    if (row.net)
        return netStamps(row, *row.net, now, calendar);
    return sensorStamps(row, now, calendar);
}
