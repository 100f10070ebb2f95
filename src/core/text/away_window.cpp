// SPDX-License-Identifier: MIT
#include "core/text/away_window.h"

#include <algorithm>

#include "core/text/text.h"

namespace {

// Beyond this a range names its weekdays, even when it ends today.
constexpr double UnqualifiedRangeMaxSeconds = 72000;
// Slack for a state change recorded a little before or after the window's ends.
constexpr double EdgeSlackSeconds = 60;

// A middle dot with a space on each side, placed between the parts of the line.
const QString NoteSeparator = QStringLiteral(" \u00B7 ");

// The Unicode space separators and the tab, but not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Trims only the characters isHorizontalSpace accepts, so line breaks at either end are kept.
QString trimmedHorizontally(QString text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// White space in the Unicode sense, which takes in the no-break space that
// timeText puts before "pm".
QString lastWord(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    qsizetype begin = end;
    // After the trailing space is skipped, the loop walks back to the previous space to find where
    // the word starts.
    while (begin > 0 && !text[begin - 1].isSpace())
        --begin;
    return text.mid(begin, end - begin);
}

Date endOrNow(const MacSpan &span, Date now)
{
    return span.end.value_or(now);
}

QList<MacSpan> spansIn(const QList<MacSpan> &spans, MacState state)
{
    QList<MacSpan> result;
    for (const MacSpan &span : spans) {
        if (span.state == state)
            result.append(span);
    }
    return result;
}

// Uses only locked spans. A locked range covering the whole window, within the slack, gives the
// first note; any overlap gives the second; no locked range at all gives the third.
QString stateNote(const QList<MacSpan> &spans, const DateRange &window, Date now)
{
    const QList<DateRange> locked = mergedRanges(spansIn(spans, MacState::locked), now);
    for (const DateRange &range : locked) {
        // For example, window 1000–5000 and locked 1030–4950 count as the whole time, since 1030
        // <= 1060 and 4950 >= 4940.
        if (range.lower <= window.lower + EdgeSlackSeconds && range.upper >= window.upper - EdgeSlackSeconds)
            return NoteSeparator + QStringLiteral("Mac locked the whole time");
    }
    for (const DateRange &range : locked) {
        if (range.lower <= window.upper && range.upper >= window.lower)
            return NoteSeparator + QStringLiteral("Mac idle, then locked");
    }
    return NoteSeparator + QStringLiteral("Mac idle the whole time");
}

} // namespace

// Sorts by start, keeping the given order for equal starts, so the merge can grow the last range
// only. An end before the start is raised to the start.
QList<DateRange> mergedRanges(const QList<MacSpan> &spans, Date now)
{
    QList<MacSpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MacSpan &a, const MacSpan &b) { return a.start < b.start; });
    QList<DateRange> ranges;
    for (const MacSpan &span : sorted) {
        const DateRange range{span.start, std::max(span.start, endOrNow(span, now))};
        // For example, 100–200 and 250–300 merge into 100–300 because 250 <= 260, while a second
        // span starting at 261 stays separate.
        if (!ranges.isEmpty() && range.lower <= ranges.last().upper + MergeGapSeconds)
            ranges.last().upper = std::max(ranges.last().upper, range.upper);
        else
            ranges.append(range);
    }
    return ranges;
}

QString rangeText(Date start, Date end, Date now, const Calendar &calendar, bool qualify)
{
    QString s = timeText(start, false, calendar);
    const QString e = timeText(end, false, calendar);
    // Adds weekdays when the end is not today or the range is longer than 72000 seconds, which is
    // 20 hours.
    if (qualify && (!calendar.sameDay(end, now) || end - start > UnqualifiedRangeMaxSeconds)) {
        return isolated(weekdayText(start, calendar) + u' ' + s) + QStringLiteral(" to ")
            + isolated(weekdayText(end, calendar) + u' ' + e);
    }
    // Both ends in the same day period: write it once, "10:15 to 11:40 pm".
    const QString last = lastWord(s);
    // Drops only a word made all of letters that both ends share, such as a day period. 24-hour
    // times end in digits, so nothing is dropped from them.
    if (!last.isEmpty()) {
        const bool allLetters = std::all_of(last.begin(), last.end(), [](QChar c) { return c.isLetter(); });
        if (allLetters && e.endsWith(last))
            s = trimmedHorizontally(s.left(s.size() - last.size()));
    }
    return isolated(s) + QStringLiteral(" to ") + isolated(e);
}

std::optional<AwayWindow> AwayWindow::make(const QList<Date> &starts, const QList<MacSpan> &spans, Date now,
                                           const Calendar &calendar)
{
    if (starts.isEmpty())
        return std::nullopt;
    // The earliest and latest incident starts, found in one pass.
    const auto [firstIt, lastIt] = std::minmax_element(starts.begin(), starts.end());
    const Date first = *firstIt;
    const Date last = *lastIt;

    QList<DateRange> hit;
    // Keeps the merged ranges of any state that contain at least one incident start.
    for (const DateRange &range : mergedRanges(spans, now)) {
        if (std::any_of(starts.begin(), starts.end(), [&](Date start) { return range.contains(start); }))
            hit.append(range);
    }

    DateRange window{first, last};
    // Widens the window to the first and last ranges hit, but never narrows it below the incident
    // starts.
    if (!hit.isEmpty()) {
        window.lower = std::min(first, hit.first().lower);
        window.upper = std::max(last, hit.last().upper);
    }

    QString text = rangeText(window.lower, window.upper, now, calendar, true);
    // With two or more ranges hit, the line ends with the count, without the state note or sleep
    // spans.
    if (hit.size() >= 2) {
        text += NoteSeparator + QStringLiteral("away ") + QString::number(hit.size()) + QStringLiteral(" times");
        return AwayWindow{window.lower, window.upper, text};
    }

    text += stateNote(spans, window, now);

    QList<MacSpan> asleep;
    for (const MacSpan &span : spans) {
        // Keeps asleep spans lying within the window give or take the slack, and lists them in
        // start order.
        if (span.state == MacState::asleep && span.start >= window.lower - EdgeSlackSeconds
            && endOrNow(span, now) <= window.upper + EdgeSlackSeconds)
            asleep.append(span);
    }
    std::stable_sort(asleep.begin(), asleep.end(),
                     [](const MacSpan &a, const MacSpan &b) { return a.start < b.start; });
    for (const MacSpan &span : asleep)
        text += QStringLiteral(", asleep ") + rangeText(span.start, endOrNow(span, now), now, calendar, false);

    return AwayWindow{window.lower, window.upper, text};
}
