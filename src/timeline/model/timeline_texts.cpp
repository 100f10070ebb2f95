// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_texts.h"

#include <cmath>
#include <limits>

#include "core/text/text.h"

namespace {

constexpr qint64 SecondsPerMinute = 60;
constexpr qint64 SecondsPerHour = 3600;
constexpr qint64 SecondsPerDay = 86400;
// Below this many hours one decimal is shown, from it on none: 9.5 hours keeps a decimal, 12 hours
// has none.
constexpr double ShortDurationHourFractionLimit = 9.95;

bool lettersOnly(const QString &word)
{
    // An empty word is never a day-period marker, so a start text with no last word is kept whole.
    if (word.isEmpty())
        return false;
    for (QChar c : word) {
        if (!c.isLetter())
            return false;
    }
    return true;
}

} // namespace

QString agoText(Date date, Date now)
{
    const qint64 s = wholeSeconds(now - date);
    // Whole units are cut down, not rounded: 90 seconds give "1 min ago", 30 hours "yesterday" and
    // 50 hours "2 days ago".
    if (s < SecondsPerMinute)
        return QStringLiteral("just now");
    if (s < SecondsPerHour)
        return QString::number(s / SecondsPerMinute) + QStringLiteral(" min ago");
    if (s < SecondsPerDay)
        return QString::number(s / SecondsPerHour) + QStringLiteral(" hr ago");
    if (s < 2 * SecondsPerDay)
        return QStringLiteral("yesterday");
    return QString::number(s / SecondsPerDay) + QStringLiteral(" days ago");
}

QString preciseDurationText(Date start, Date end)
{
    // A span that ends before it starts reads "0 sec".
    const qint64 s = std::max<qint64>(0, wholeSeconds(end - start));
    if (s < SecondsPerMinute)
        return QString::number(s) + QStringLiteral(" sec");
    if (s < SecondsPerHour) {
        const QString minutes = QString::number(s / SecondsPerMinute) + QStringLiteral(" min");
        if (s % SecondsPerMinute == 0)
            return minutes;
        return minutes + u' ' + QString::number(s % SecondsPerMinute) + QStringLiteral(" s");
    }
    // Past an hour the seconds are dropped: 3725 seconds give "1 hr 2 min", and 125 seconds above
    // give "2 min 5 s".
    return QString::number(s / SecondsPerHour) + QStringLiteral(" hr ")
        + QString::number((s % SecondsPerHour) / SecondsPerMinute) + QStringLiteral(" min");
}

QString shortDurationText(double seconds, const Calendar &calendar)
{
    // NaN fails every comparison: take it as no time at all.
    if (!(seconds >= 1))
        return QStringLiteral("0 min");
    if (seconds < double(SecondsPerMinute))
        return QString::number(wholeSeconds(seconds)) + QStringLiteral(" sec");
    if (seconds < double(SecondsPerHour))
        return QString::number(qint64(std::round(seconds / double(SecondsPerMinute)))) + QStringLiteral(" min");
    const double hours = seconds / double(SecondsPerHour);
    return decimalText(hours, hours < ShortDurationHourFractionLimit ? 1 : 0, calendar) + QStringLiteral(" hr");
}

QString timeRangeText(Date start, Date end, const Calendar &calendar)
{
    QString a = timeText(start, false, calendar);
    const QString b = timeText(end, false, calendar);
    // White space in the Unicode sense, which takes in the no-break space
    // that timeText puts before "pm".
    qsizetype wordEnd = a.size();
    // Trailing white space is skipped first, then the last word of the start text is taken as its
    // possible day-period marker.
    while (wordEnd > 0 && a[wordEnd - 1].isSpace())
        --wordEnd;
    qsizetype wordBegin = wordEnd;
    while (wordBegin > 0 && !a[wordBegin - 1].isSpace())
        --wordBegin;
    const QString marker = a.mid(wordBegin, wordEnd - wordBegin);
    // Only a letters-only word counts, so "10:00 am" to "11:00 am" becomes "10:00 – 11:00 am",
    // while 24-hour texts such as "14:00" keep both ends whole.
    if (lettersOnly(marker) && b.endsWith(marker))
        a = a.left(wordBegin).trimmed();
    return isolated(a) + QStringLiteral(" \u2013 ") + isolated(b);
}

QString hourOfDayText(Date date, const Calendar &calendar)
{
    return hourText(date, calendar);
}

QString hourLabelText(int hour, Date now, const Calendar &calendar)
{
    // When the calendar finds no start for that hour, now's own hour is labelled instead.
    return hourOfDayText(calendar.startOfHour(now, hour).value_or(now), calendar);
}

QString joinNonEmpty(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        // Empty texts are dropped so the joined text has no ", , " runs.
        if (!text.isEmpty())
            kept.append(text);
    }
    return kept.join(QStringLiteral(", "));
}

QString macStateLabel(MacContext context, Date start, const QList<MacSpan> &spans, Date now, const Calendar &calendar)
{
    // An active Mac needs no span, so the spans are not searched.
    if (context == MacContext::active)
        return QStringLiteral("In use");
    const bool locked = context == MacContext::locked;
    const QString label = locked ? QStringLiteral("Locked") : QStringLiteral("Idle");
    const MacState wanted = locked ? MacState::locked : MacState::idle;

    const MacSpan *latest = nullptr;
    for (const MacSpan &span : spans) {
        // A span fits when it has the wanted state and covers the event's start: begun at or
        // before it and ended, or still going at now, at or after it.
        if (span.state != wanted || span.start > start || span.end.value_or(now) < start)
            continue;
        // Strictly later only: among equal starts the first in the list wins.
        if (!latest || span.start > latest->start)
            latest = &span;
    }
    if (!latest)
        return label;

    const Date since = latest->start;
    QString sinceText = timeText(since, false, calendar);
    // The weekday is added only when the span began on another day than the event.
    if (!calendar.sameDay(since, start))
        sinceText = weekdayText(since, calendar) + u' ' + sinceText;
    return label + QStringLiteral(" since ") + isolated(sinceText);
}
