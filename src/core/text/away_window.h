// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "core/records/records.h"

// The time the user was away, with a one-line description of it.
struct AwayWindow
{
    Date start = 0;
    Date end = 0;
    QString text;

    // The period and line of the away window from the starts of the
    // unanswered away incidents and the Mac's states.
    static std::optional<AwayWindow> make(const QList<Date> &starts, const QList<MacSpan> &spans, Date now,
                                          const Calendar &calendar);

    bool operator==(const AwayWindow &) const = default;
};

// The parts of AwayWindow::make: the period the user was away and the one
// line that describes it.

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
