// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include <QDateTime>
#include <QTimeZone>

#include "core/text/calendar.h"

// Fixed calendars for the text tests: New York has daylight saving (2026:
// clocks forward on 8 March, back on 1 November), en_US writes 12-hour times
// with a day period, de_DE 24-hour times and its own separators.
inline constexpr const char *TestZone = "America/New_York";

inline Calendar usCalendar()
{
    return Calendar{QString::fromLatin1(TestZone), QStringLiteral("en_US")};
}

inline Calendar germanCalendar()
{
    return Calendar{QString::fromLatin1(TestZone), QStringLiteral("de_DE")};
}

// A wall-clock time in the test zone.
inline Date localDate(int year, int month, int day, int hour, int minute, int second = 0)
{
    const QDateTime t(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(TestZone));
    return Date(t.toSecsSinceEpoch());
}

// Readable failures: GoogleTest would print a QString as a list of bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The no-break space that timeText puts before the day period.
inline const QString Nbsp = QStringLiteral("\u00A0");

// An English text as a table writes it, with a plain blank before "am" and
// "pm", as timeText gives it: with a no-break space there.
inline QString us(const char *text)
{
    return QString::fromUtf8(text)
        .replace(QStringLiteral(" am"), Nbsp + QStringLiteral("am"))
        .replace(QStringLiteral(" pm"), Nbsp + QStringLiteral("pm"));
}
