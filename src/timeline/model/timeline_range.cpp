// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_range.h"

namespace {

constexpr int WeekDaysBack = 6;
constexpr int MonthDaysBack = 29;

} // namespace

QString rawString(TimelineRange value)
{
    switch (value) {
    case TimelineRange::Day:
        return QStringLiteral("Day");
    case TimelineRange::Week:
        return QStringLiteral("Week");
    case TimelineRange::Month:
        return QStringLiteral("Month");
    }
    return {};
}

template<>
std::optional<TimelineRange> parseRaw<TimelineRange>(QStringView text)
{
    for (TimelineRange range : AllTimelineRanges) {
        if (text == rawString(range))
            return range;
    }
    return std::nullopt;
}

Date startDate(TimelineRange range, Date now, const Calendar &calendar)
{
    // A now the calendar cannot place leaves nothing better than now itself.
    const Date today = calendar.startOfDay(now).value_or(now);
    int daysBack = 0;
    switch (range) {
    case TimelineRange::Day:
        return today;
    case TimelineRange::Week:
        daysBack = WeekDaysBack;
        break;
    case TimelineRange::Month:
        daysBack = MonthDaysBack;
        break;
    }
    // Calendar days, not multiples of 86,400 seconds: the range may span a
    // daylight-saving change.
    return calendar.addingDays(today, -daysBack).value_or(today);
}
