// SPDX-License-Identifier: MIT
#include "core/text/calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>

#include <QLocale>
#include <QTimeZone>

#include <unicode/calendar.h>

#include "core/text/icu_bridge.h"

namespace {

// The POSIX "C" locale names no language; ICU would fall back to its root
// locale, whose patterns ("y-MM-dd") nobody reads. Take the POSIX English.
QString localeName(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return locale.bcp47Name();
}

// The host's zone id as it is now, or empty when none can be told. Looked
// up at most once a second, since lists ask for every row. When it changed,
// the C library is told too, so that SQLite's 'localtime' follows it.
QString hostZone()
{
    using namespace std::chrono;
    static std::mutex mutex;
    static QString zone;
    static std::optional<steady_clock::time_point> checked;
    const std::lock_guard lock(mutex);
    const steady_clock::time_point now = steady_clock::now();
    if (!checked || now - *checked >= seconds(1)) {
        const QString current = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        if (checked && current != zone)
            ::tzset();
        zone = current;
        checked = now;
    }
    return zone;
}

} // namespace

namespace icubridge {

icu::Locale locale(const Calendar &calendar)
{
    const QString name = calendar.locale.isEmpty() ? localeName(QLocale()) : calendar.locale;
    return icu::Locale(name.toUtf8().constData());
}

std::unique_ptr<icu::TimeZone> timeZone(const Calendar &calendar)
{
    const QString zone = calendar.timeZone.isEmpty() ? hostZone() : calendar.timeZone;
    if (zone.isEmpty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toUnicode(zone)));
}

} // namespace icubridge

Calendar Calendar::current()
{
    return Calendar{QString(), localeName(QLocale::system())};
}

Calendar Calendar::system()
{
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    host->getID(id);
    return Calendar{icubridge::toQString(id), localeName(QLocale::system())};
}

struct Calendar::Prepared::Impl
{
    QString timeZone;
    QString locale;
    std::unique_ptr<icu::Calendar> calendar;
};

Calendar::Prepared::Prepared() = default;
Calendar::Prepared::~Prepared() = default;

Calendar::Prepared::Prepared(const Prepared &) {}

Calendar::Prepared &Calendar::Prepared::operator=(const Prepared &)
{
    impl.reset();
    return *this;
}

namespace {

// The calendar's ICU calendar set to the date; null when ICU cannot place
// it. Made again when the zone or the locale changed since it was made.
icu::Calendar *at(const Calendar &calendar, Date date)
{
    if (!std::isfinite(date))
        return nullptr;
    auto &impl = calendar.prepared.impl;
    const QString zone = calendar.timeZone.isEmpty() ? hostZone() : calendar.timeZone;
    if (!impl || impl->timeZone != zone || impl->locale != calendar.locale) {
        impl = std::make_unique<Calendar::Prepared::Impl>();
        impl->timeZone = zone;
        impl->locale = calendar.locale;
        UErrorCode status = U_ZERO_ERROR;
        impl->calendar.reset(icu::Calendar::createInstance(icubridge::timeZone(calendar).release(),
                                                           icubridge::locale(calendar), status));
        if (U_FAILURE(status))
            impl->calendar.reset();
    }
    if (!impl->calendar)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    impl->calendar->setTime(icubridge::udate(date), status);
    return U_SUCCESS(status) ? impl->calendar.get() : nullptr;
}

std::optional<Date> timeOf(const icu::Calendar &c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = c.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return moment / 1000.0;
}

std::optional<int> field(const Calendar &calendar, Date date, UCalendarDateFields which)
{
    icu::Calendar *c = at(calendar, date);
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = c->get(which, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

std::optional<Date> atHour(const Calendar &calendar, Date date, int hour)
{
    icu::Calendar *c = at(calendar, date);
    if (!c)
        return std::nullopt;
    c->set(UCAL_HOUR_OF_DAY, hour);
    c->set(UCAL_MINUTE, 0);
    c->set(UCAL_SECOND, 0);
    c->set(UCAL_MILLISECOND, 0);
    return timeOf(*c);
}

} // namespace

int Calendar::hour(Date date) const
{
    return field(*this, date, UCAL_HOUR_OF_DAY).value_or(0);
}

std::optional<int> Calendar::dayNumber(Date date) const
{
    return field(*this, date, UCAL_JULIAN_DAY);
}

bool Calendar::sameDay(Date a, Date b) const
{
    const auto dayA = dayNumber(a);
    return dayA && dayA == dayNumber(b);
}

std::optional<Date> Calendar::startOfDay(Date date) const
{
    return atHour(*this, date, 0);
}

std::optional<Date> Calendar::addingDays(Date date, int days) const
{
    icu::Calendar *c = at(*this, date);
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return timeOf(*c);
}

std::optional<Date> Calendar::startOfHour(Date day, int hour) const
{
    // Zones skip at most one hour a day; stepping back a day finds the hour
    // on a day that has it.
    constexpr int MaxDaysBack = 2;
    std::optional<Date> date = day;
    std::optional<Date> first;
    for (int back = 0; back <= MaxDaysBack && date; ++back) {
        const std::optional<Date> moment = atHour(*this, *date, hour);
        if (!moment)
            return first;
        if (!first)
            first = moment;
        if (this->hour(*moment) == hour)
            return moment;
        date = addingDays(*date, -1);
    }
    return first;
}
