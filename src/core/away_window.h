// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/calendar.h"
#include "core/records.h"

// The parts of AwayWindow::make (declared with AwayWindow in records.h): the
// period the user was away and the one line that describes it.

// A closed range of dates, lower <= upper.
struct DateRange
{
    Date lower = 0;
    Date upper = 0;

    bool contains(Date date) const { return lower <= date && date <= upper; }
    bool operator==(const DateRange &) const = default;
};

// Spans closer than a minute apart are one period away from the Mac.
inline constexpr double MergeGapSeconds = 60;

// Joins spans of every state, oldest first, into ranges; a span still
// running ends at now. Callers filter first when they want one state.
QList<DateRange> mergedRanges(const QList<MacSpan> &spans, Date now);

// "10:15 to 11:40 pm"; qualified and not ending today, or longer than
// 20 hours: "Mon 10:15 pm to Tue 7:02 am".
QString rangeText(Date start, Date end, Date now, const Calendar &calendar, bool qualify);
