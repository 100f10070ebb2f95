// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include <QDateTime>
#include <QString>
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

// Egyptian Arabic writes times with Arabic-Indic digits and an Arabic day
// period ("٣:٠٤ م") and sizes with an Arabic decimal separator ("٣٫٥ GB").
inline Calendar arabicCalendar()
{
    return Calendar{QString::fromLatin1(TestZone), QStringLiteral("ar_EG")};
}

// A formatted piece as an English line holds it under a right-to-left
// locale: between U+2068 and U+2069.
inline QString isolate(const QString &piece)
{
    return QChar(0x2068) + piece + QChar(0x2069);
}

// True when a formatted piece holds right-to-left letters or Arabic digits,
// so that a test of its isolation tests something.
inline bool readsRightToLeft(const QString &piece)
{
    for (const QChar c : piece) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN)
            return true;
    }
    return false;
}
