// SPDX-License-Identifier: MIT
#pragma once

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
struct Calendar
{
    // An IANA time-zone id, such as "Europe/Berlin". An id the zone data does
    // not know behaves as UTC.
    QString timeZone;
    // An ICU locale id or BCP 47 tag, such as "en_US" or "de-DE".
    QString locale;

    // The user's zone and locale as they are right now. Read once per use:
    // the user may change either while the app runs.
    static Calendar system();

    // Whether two dates fall on the same day of this calendar's zone.
    bool sameDay(Date a, Date b) const;
    // The same local time a number of calendar days away (23 or 25 hours
    // for a day across a DST change); none when the zone data cannot say.
    std::optional<Date> addingDays(Date date, int days) const;

    bool operator==(const Calendar &) const = default;
};
