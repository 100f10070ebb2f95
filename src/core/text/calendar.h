// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "core/records/records.h"

// The time zone and the locale that turn dates and numbers into the user's
// texts. Every text function takes one, so a caller (or a test) decides the
// zone and the locale instead of the process environment; code that shows
// text to the user passes Calendar::system().
//
// A plain value: copy it freely, compare it, keep it in a model. Each field
// may be empty: an empty zone means the host's zone, an empty locale the
// application's current locale (QLocale()).
//
// The day and hour questions reuse one ICU calendar prepared on first use,
// so a list can ask about each of its rows cheaply. That makes one Calendar
// object unfit for use from two threads at once; a copy prepares its own.
struct Calendar
{
    // The ICU calendar of the zone and locale it was prepared for. Copies
    // start unprepared, and it never takes part in comparisons.
    class Prepared
    {
    public:
        Prepared();
        ~Prepared();
        Prepared(const Prepared &);
        Prepared &operator=(const Prepared &);
        bool operator==(const Prepared &) const { return true; }

        struct Impl;
        std::unique_ptr<Impl> impl;
    };

    Calendar() = default;
    Calendar(QString timeZone, QString locale)
        : timeZone(std::move(timeZone))
        , locale(std::move(locale))
    {
    }

    // An IANA time-zone id, such as "Europe/Berlin". An id the zone data does
    // not know behaves as UTC.
    QString timeZone;
    // An ICU locale id or BCP 47 tag, such as "en_US" or "de-DE".
    QString locale;

    // The user's zone and locale as they are right now. Read once per use:
    // the user may change either while the app runs.
    static Calendar system();
    // The user's locale, and a zone that is the host's whenever a question
    // is asked: a change of the system's zone while the app runs moves its
    // days and hours within a second. For the monitor and the views of a
    // long-running app.
    static Calendar current();

    // The hour of the day, 0 to 23; 0 when the date cannot be placed.
    int hour(Date date) const;
    // A number per local day, consecutive across days; none for a date that
    // cannot be placed.
    std::optional<int> dayNumber(Date date) const;
    // Whether two dates fall on the same day of this calendar's zone.
    bool sameDay(Date a, Date b) const;
    // The first moment of the local day (01:00 where a zone skips midnight).
    std::optional<Date> startOfDay(Date date) const;
    // The same local time a number of calendar days away (23 or 25 hours
    // for a day across a DST change); none when the zone data cannot say.
    std::optional<Date> addingDays(Date date, int days) const;
    // The moment the given hour (0 to 23) of the date's day begins. On a
    // daylight-saving day this is not the start of the day plus that many
    // hours; an hour the day skips is taken from the day before.
    std::optional<Date> startOfHour(Date day, int hour) const;

    bool operator==(const Calendar &) const = default;

    mutable Prepared prepared;
};
