// SPDX-License-Identifier: MIT
#include "timeline/model/csv_export.h"

#include <memory>

#include <QStringList>

#include <unicode/smpdtfmt.h>

#include "core/text/icu_bridge.h"

namespace {

// Appended by line() after every record, header included, so the last row of an export ends in CR
// LF as well.
const QString LineEnd = QStringLiteral("\r\n");

// The fixed POSIX locale: Gregorian calendar, 24-hour clock, ASCII digits,
// whatever the user's own settings.
std::unique_ptr<icu::SimpleDateFormat> makeDateFormat(const Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss"),
                                                          icu::Locale("en_US_POSIX"), status);
    // On failure the caller gets null, and dateField then writes empty date fields instead of the
    // whole export failing.
    if (U_FAILURE(status))
        return nullptr;
    // adoptTimeZone takes ownership of the zone, which is why it is released from the bridge's
    // pointer first; without this call the format would use ICU's default zone rather than the
    // calendar's.
    format->adoptTimeZone(icubridge::timeZone(calendar).release());
    return format;
}

QString dateField(const icu::SimpleDateFormat *format, Date date)
{
    // A null format means ICU could not build one, so every date column of every row stays empty.
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(icubridge::udate(date), text);
    return icubridge::toQString(text);
}

QString usedField(const TimelineRow &row)
{
    QStringList names;
    // Names follow the order of AllSensors, not the order of the row's set, so two rows with the
    // same sensors always write the same text; an empty set gives an empty field.
    for (Sensor sensor : AllSensors) {
        if (row.sensors.contains(sensor))
            names.append(rawString(sensor));
    }
    return names.join(QStringLiteral(" and "));
}

QString line(const QStringList &fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString &field : fields)
        escaped.append(csvField(field));
    // Every field goes through csvField, so a comma inside a value never adds a column.
    return escaped.join(u',') + LineEnd;
}

bool startsLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    // CR LF is a line break, not a control character a formula could hide
    // behind; the quotes it needs are protection enough.
    if (text.startsWith(QStringLiteral("\r\n")))
        return false;
    // Only the first code unit is checked: "-5" is written as "'-5", while "5-3" passes through
    // unchanged.
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Every code point counts, including one that a combining mark after it
// folds into a larger character: a reader splits fields on the comma alone.
bool needsQuotes(const QString &text)
{
    // Each listed character is a single UTF-16 code unit, so looping over QChar finds every
    // occurrence.
    for (QChar c : text) {
        switch (c.unicode()) {
        case u',':
        case u'"':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString csvField(const QString &text)
{
    // The apostrophe goes in before the quote test, so that test sees the final text: "=a,b"
    // becomes "'=a,b", and then "\"'=a,b\"" because of the comma.
    QString field = startsLikeFormula(text) ? u'\'' + text : text;
    if (!needsQuotes(field))
        return field;
    // Inner quotes are doubled: say "x" is written as "say ""x""" inside the outer quotes.
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString csvText(const QList<TimelineRow> &rows, const Calendar &calendar)
{
    // Built once per export and shared by every row, not rebuilt for each date.
    const std::unique_ptr<icu::SimpleDateFormat> format = makeDateFormat(calendar);
    // The byte-order mark is the first character, ahead of the header line.
    QString text(QChar(u'\uFEFF'));
    text +=
        line({QStringLiteral("Started"), QStringLiteral("Ended"), QStringLiteral("App"), QStringLiteral("App ID"),
              QStringLiteral("Used"), QStringLiteral("Mac was"), QStringLiteral("Busted"), QStringLiteral("Bytes sent"),
              QStringLiteral("Bytes received"), QStringLiteral("Servers"), QStringLiteral("Top server")});
    for (const TimelineRow &row : rows) {
        // A network row leaves "Mac was" empty and fills the four traffic columns; a sensor row
        // does the reverse. A row without an end leaves "Ended" empty.
        const NetHour *net = row.net ? &*row.net : nullptr;
        text += line({
            dateField(format.get(), row.start),
            row.end ? dateField(format.get(), *row.end) : QString(),
            row.name,
            row.bundleID,
            usedField(row),
            net ? QString() : rawString(row.context),
            row.flagged ? QStringLiteral("yes") : QStringLiteral("no"),
            net ? QString::number(net->bytesOut) : QString(),
            net ? QString::number(net->bytesIn) : QString(),
            net ? QString::number(net->servers) : QString(),
            net ? net->topHost : QString(),
        });
    }
    return text;
}
