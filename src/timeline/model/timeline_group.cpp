// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_group.h"

#include "core/text/text.h"

namespace {

constexpr int MorningStartHour = 6;
constexpr int AfternoonStartHour = 12;
constexpr int EveningStartHour = 18;

QString dayRangeTitle(const TimelineRow &row, Date startOfToday, const Calendar &calendar)
{
    const int hour = calendar.hour(row.start);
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

    const Date startOfToday = calendar.startOfDay(now).value_or(now);
    // Day numbers are worked out once for now and once per row: a month of
    // history holds thousands of rows. Yesterday is one calendar day back,
    // not 86,400 seconds: a DST day has 23 or 25 hours.
    const std::optional<int> today = calendar.dayNumber(now);
    const std::optional<Date> yesterdayDate = calendar.addingDays(now, -1);
    const std::optional<int> yesterday = yesterdayDate ? calendar.dayNumber(*yesterdayDate) : std::nullopt;
    // Rows come newest first, so runs of rows share a day and its title.
    std::optional<int> lastDay;
    QString lastDayTitle;
    for (const TimelineRow &row : rows) {
        if (!row.end)
            continue;
        QString title;
        if (range == TimelineRange::Day) {
            title = dayRangeTitle(row, startOfToday, calendar);
        } else {
            const std::optional<int> day = calendar.dayNumber(row.start);
            if (day && day == today)
                title = QStringLiteral("Today");
            else if (day && day == yesterday)
                title = QStringLiteral("Yesterday");
            else if (day && day == lastDay)
                title = lastDayTitle;
            else
                title = dayText(row.start, calendar);
            lastDay = day;
            lastDayTitle = title;
        }

        if (!groups.isEmpty() && groups.last().title == title)
            groups.last().rows.append(row);
        else
            groups.append({title, {row}});
    }
    return groups;
}
