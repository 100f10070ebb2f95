// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_group.h"

#include "core/text.h"
#include "timeline/model/local_clock.h"

namespace {

constexpr int MorningStartHour = 6;
constexpr int AfternoonStartHour = 12;
constexpr int EveningStartHour = 18;

QString dayRangeTitle(const TimelineRow &row, Date startOfToday, const LocalClock &clock)
{
    const int hour = clock.hour(row.start);
    if (row.start < startOfToday || hour < MorningStartHour)
        return QStringLiteral("Overnight");
    if (hour < AfternoonStartHour)
        return QStringLiteral("This morning");
    if (hour < EveningStartHour)
        return QStringLiteral("This afternoon");
    return QStringLiteral("This evening");
}

} // namespace

QList<TimelineGroup> buildGroups(const QList<TimelineRow> &rows, TimelineRange range, Date now,
                                 const Calendar &calendar)
{
    QList<TimelineGroup> groups;
    TimelineGroup live{QStringLiteral("Right now"), {}};
    for (const TimelineRow &row : rows) {
        if (!row.end)
            live.rows.append(row);
    }
    if (!live.rows.isEmpty())
        groups.append(std::move(live));

    const LocalClock clock(calendar);
    const Date startOfToday = clock.startOfDay(now).value_or(now);
    // One calendar day back, not 86,400 seconds: a DST day has 23 or 25 hours.
    const std::optional<Date> yesterday = clock.addingDays(now, -1);
    for (const TimelineRow &row : rows) {
        if (!row.end)
            continue;
        QString title;
        if (range == TimelineRange::day)
            title = dayRangeTitle(row, startOfToday, clock);
        else if (clock.sameDay(row.start, now))
            title = QStringLiteral("Today");
        else if (yesterday && clock.sameDay(row.start, *yesterday))
            title = QStringLiteral("Yesterday");
        else
            title = dayText(row.start, calendar);

        if (!groups.isEmpty() && groups.last().title == title)
            groups.last().rows.append(row);
        else
            groups.append({title, {row}});
    }
    return groups;
}
