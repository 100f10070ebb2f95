// SPDX-License-Identifier: MIT
#include "timeline/model/local_clock.h"

#include <cmath>

#include <unicode/calendar.h>

#include "core/text/icu_bridge.h"

// Every query first sets the shared calendar's time, so no answer depends on an earlier call, but
// each const method still changes the calendar's state.
struct LocalClock::Impl
{
    std::unique_ptr<icu::Calendar> calendar;

    // The calendar set to the date; null when ICU cannot place it.
    icu::Calendar *at(Date date) const
    {
        // NaN and infinite dates are turned away before they reach ICU.
        if (!calendar || !std::isfinite(date))
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(icubridge::udate(date), status);
        return U_SUCCESS(status) ? calendar.get() : nullptr;
    }

    std::optional<Date> time() const
    {
        UErrorCode status = U_ZERO_ERROR;
        const UDate moment = calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        // ICU works in milliseconds: 1,700,000,000,000 ms becomes 1,700,000,000 s.
        return moment / 1000.0;
    }

    std::optional<int> field(Date date, UCalendarDateFields which) const
    {
        icu::Calendar *c = at(date);
        if (!c)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t value = c->get(which, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return value;
    }

    std::optional<Date> atHour(Date date, int hour) const
    {
        icu::Calendar *c = at(date);
        if (!c)
            return std::nullopt;
        // After the fields are set, getTime makes ICU resolve the wall-clock time. On a day
        // lacking that hour, the resolved hour differs; startOfHour checks for this.
        c->set(UCAL_HOUR_OF_DAY, hour);
        c->set(UCAL_MINUTE, 0);
        c->set(UCAL_SECOND, 0);
        c->set(UCAL_MILLISECOND, 0);
        return time();
    }
};

LocalClock::LocalClock(const Calendar &calendar)
    : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->calendar.reset(
        icu::Calendar::createInstance(icubridge::timeZone(calendar).release(), icubridge::locale(calendar), status));
    // With no calendar, every query gives no value, and hour() gives 0.
    if (U_FAILURE(status))
        m_impl->calendar.reset();
}

LocalClock::~LocalClock() = default;

int LocalClock::hour(Date date) const
{
    return m_impl->field(date, UCAL_HOUR_OF_DAY).value_or(0);
}

std::optional<int> LocalClock::dayNumber(Date date) const
{
    // Julian day numbers run on across month and year ends, so adjacent days differ by one.
    return m_impl->field(date, UCAL_JULIAN_DAY);
}

bool LocalClock::sameDay(Date a, Date b) const
{
    const auto dayA = dayNumber(a);
    // Two dates that cannot be placed are never on the same day.
    return dayA && dayA == dayNumber(b);
}

std::optional<Date> LocalClock::startOfDay(Date date) const
{
    return m_impl->atHour(date, 0);
}

std::optional<Date> LocalClock::addingDays(Date date, int days) const
{
    icu::Calendar *c = m_impl->at(date);
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adding days moves across month and year ends: one day back from March 1 lands on the last
    // day of February.
    c->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return m_impl->time();
}

std::optional<Date> LocalClock::startOfHour(Date day, int hour) const
{
    // Zones skip at most one hour a day; stepping back a day finds the hour
    // on a day that has it.
    constexpr int MaxDaysBack = 2;
    std::optional<Date> date = day;
    std::optional<Date> first;
    // At most three tries, for the given day and the two days before it.
    for (int back = 0; back <= MaxDaysBack && date; ++back) {
        const std::optional<Date> moment = m_impl->atHour(*date, hour);
        // When ICU fails, the function returns what the first try found, or nothing.
        if (!moment)
            return first;
        if (!first)
            first = moment;
        if (this->hour(*moment) == hour)
            return moment;
        date = addingDays(*date, -1);
    }
    // If no day had the hour, the first try's resolved moment stands in.
    return first;
}
