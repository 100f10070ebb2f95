// SPDX-License-Identifier: MIT
#include "core/text/calendar.h"

#include <cmath>

#include <QLocale>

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

std::unique_ptr<icu::Calendar> icuCalendar(const Calendar &calendar, Date date)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> c(
        icu::Calendar::createInstance(icubridge::timeZone(calendar).release(), icubridge::locale(calendar), status));
    if (U_FAILURE(status) || !c)
        return nullptr;
    c->setTime(icubridge::udate(date), status);
    if (U_FAILURE(status))
        return nullptr;
    return c;
}

std::optional<int32_t> localDay(const Calendar &calendar, Date date)
{
    if (!std::isfinite(date))
        return std::nullopt;
    auto c = icuCalendar(calendar, date);
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t day = c->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return day;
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
    if (calendar.timeZone.isEmpty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toUnicode(calendar.timeZone)));
}

} // namespace icubridge

Calendar Calendar::system()
{
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    host->getID(id);
    return Calendar{icubridge::toQString(id), localeName(QLocale::system())};
}

bool Calendar::sameDay(Date a, Date b) const
{
    const auto dayA = localDay(*this, a);
    return dayA && dayA == localDay(*this, b);
}

std::optional<Date> Calendar::addingDays(Date date, int days) const
{
    if (!std::isfinite(date))
        return std::nullopt;
    auto c = icuCalendar(*this, date);
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_DATE, days, status);
    const UDate moved = c->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return moved / 1000.0;
}
