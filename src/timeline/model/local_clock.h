// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include "core/text/calendar.h"
#include "core/records/records.h"

// The wall clock of a calendar's zone: the days and hours the user sees.
// Holds one prepared ICU calendar, so a list can ask about each of its rows
// without building a calendar per question. Not for sharing between threads.
class LocalClock final
{
public:
    explicit LocalClock(const Calendar &calendar);
    ~LocalClock();
    LocalClock(const LocalClock &) = delete;
    LocalClock &operator=(const LocalClock &) = delete;

    // The hour of the day, 0 to 23; 0 when the date cannot be placed.
    int hour(Date date) const;
    // A number per local day, consecutive across days; none for a date that
    // cannot be placed.
    std::optional<int> dayNumber(Date date) const;
    bool sameDay(Date a, Date b) const;
    // The first moment of the local day (01:00 where a zone skips midnight).
    std::optional<Date> startOfDay(Date date) const;
    // The same wall-clock time a number of days away, without wrapping.
    std::optional<Date> addingDays(Date date, int days) const;
    // The moment the given hour (0 to 23) of the date's day begins. On a
    // daylight-saving day this is not the start of the day plus that many
    // hours; an hour the day skips is taken from the day before.
    std::optional<Date> startOfHour(Date day, int hour) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
