// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringView>

#include "core/text/calendar.h"
#include "core/records/enums.h"
#include "core/records/records.h"

// The span of history the Timeline window shows. Raw strings "Day", "Week"
// and "Month" are what the window remembers.
namespace TimelineRanges {
Q_NAMESPACE

enum class Range {
    Day,
    Week,
    Month,
};
Q_ENUM_NS(Range)
} // namespace TimelineRanges

using TimelineRange = TimelineRanges::Range;

// In the order the window offers them.
inline constexpr std::array<TimelineRange, 3> AllTimelineRanges = {TimelineRange::Day, TimelineRange::Week,
                                                                   TimelineRange::Month};

QString rawString(TimelineRange value);

template<>
std::optional<TimelineRange> parseRaw<TimelineRange>(QStringView text);

// The first moment the range shows: the start of today, or of the day 6
// (week) or 29 (month) calendar days before today.
Date startDate(TimelineRange range, Date now, const Calendar &calendar);
