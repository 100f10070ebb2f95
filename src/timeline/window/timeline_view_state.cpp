// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_view_state.h"

#include <memory>

#include <QDateTime>
#include <QTimeZone>

#include <QHash>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include "core/text/icu_bridge.h"
#include "core/text/text.h"

namespace {

bool isSpaceOrTab(QChar c)
{
    // Only spaces and tabs count here. Line breaks and other Unicode spaces stay in the search.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString sensorWords(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::Mic:
        return QStringLiteral("the mic");
    case TimelineFilter::Camera:
        return QStringLiteral("the camera");
    case TimelineFilter::Network:
        return QStringLiteral("the network");
    case TimelineFilter::All:
    case TimelineFilter::Busted:
        break;
    }
    // All and Busted, and any value not handled above, fall through to the combined mic-or-camera
    // phrase.
    return QStringLiteral("the mic or camera");
}

QString verbPhrase(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::All:
        return QStringLiteral("show up");
    case TimelineFilter::Busted:
        return QStringLiteral("get Busted");
    case TimelineFilter::Network:
        return QStringLiteral("move 1 MB in an hour");
    case TimelineFilter::Mic:
    case TimelineFilter::Camera:
        break;
    }
    // Mic and Camera end up here: Camera gives "use the camera".
    return QStringLiteral("use ") + sensorWords(filter);
}

// The day number and abbreviated month, ordered as the locale orders them.
QString shortDayMonthText(Date date, const Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    // The MMMd skeleton lets ICU pick the order and punctuation for the locale, so one locale may
    // put the day first and another the month.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(u"MMMd"), icubridge::locale(calendar), status));
    // If the formatter cannot be made, this part is empty, and dateLine still shows its en dash.
    if (U_FAILURE(status) || !format)
        return {};
    // adoptTimeZone takes ownership, hence release(). Without it ICU would format in its default
    // zone instead of the calendar's.
    format->adoptTimeZone(icubridge::timeZone(calendar).release());
    icu::UnicodeString text;
    format->format(icubridge::udate(date), text);
    return icubridge::toQString(text);
}

// Case folding as the locale does it: Turkish and Azeri fold the dotted
// and dotless I apart.
class Folder
{
public:
    explicit Folder(const QString &locale)
    {
        // Only the language is read, so the Calendar is built with an empty time zone.
        const icu::Locale icuLocale = icubridge::locale(Calendar(QString(), locale));
        const char *language = icuLocale.getLanguage();
        m_options = (qstrcmp(language, "tr") == 0 || qstrcmp(language, "az") == 0) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
                                                                                   : U_FOLD_CASE_DEFAULT;
    }

    QString fold(const QString &text) const
    {
        icu::UnicodeString unicode = icubridge::toUnicode(text);
        // Full folding can change a string's length, which is why the folded name is tested
        // against the folded query rather than compared position by position with the original.
        unicode.foldCase(m_options);
        return icubridge::toQString(unicode);
    }

private:
    uint32_t m_options = U_FOLD_CASE_DEFAULT;
};

// The search as a test of names: a month holds tens of thousands of rows
// but only a few dozen names, so each name is folded once.
class NameSearch
{
public:
    NameSearch(const QString &trimmed, const QString &locale)
        : m_folder(locale)
        , m_query(m_folder.fold(trimmed))
    {
    }

    bool matches(const QString &name)
    {
        // An empty query passes every name without folding anything.
        if (m_query.isEmpty())
            return true;
        // Within one NameSearch each distinct name is folded at most once; repeats are answered
        // from m_seen.
        const auto seen = m_seen.constFind(name);
        if (seen != m_seen.constEnd())
            return *seen;
        // Containment is tested on the folded forms: "STRASSE" and "Straße" both fold to
        // "strasse", so the one finds the other.
        const bool found = m_folder.fold(name).contains(m_query);
        m_seen.insert(name, found);
        return found;
    }

private:
    Folder m_folder;
    QString m_query;
    QHash<QString, bool> m_seen;
};

} // namespace

QString trimmedSearch(const QString &search)
{
    qsizetype first = 0;
    qsizetype last = search.size();
    // "\t ab c " trims to "ab c". A search made only of blanks ends with first equal to last and
    // gives an empty string.
    while (first < last && isSpaceOrTab(search.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(search.at(last - 1)))
        --last;
    return search.mid(first, last - first);
}

bool matchesSearch(const QString &name, const QString &trimmed, const QString &locale)
{
    // Each call builds a fresh NameSearch, so nothing is cached between calls. visibleRows keeps
    // one for a whole pass instead.
    return NameSearch(trimmed, locale).matches(name);
}

QList<TimelineRow> appRows(const QList<TimelineRow> &rows, const TimelineViewState &state)
{
    // With no app picked, the rows come back unchanged.
    if (!state.pickedApp)
        return rows;
    QList<TimelineRow> picked;
    for (const TimelineRow &row : rows) {
        if (row.bundleID == state.pickedApp->bundleID)
            picked.append(row);
    }
    return picked;
}

QList<TimelineRow> visibleRows(const QList<TimelineRow> &rows, const TimelineViewState &state, const QString &locale)
{
    // One search object serves the whole loop, so each distinct name is folded once per call.
    NameSearch search(trimmedSearch(state.search), locale);
    QList<TimelineRow> visible;
    for (const TimelineRow &row : rows) {
        // The bundle check comes first, so names of other apps' rows are never folded or cached.
        if (state.pickedApp && row.bundleID != state.pickedApp->bundleID)
            continue;
        if (passesFilter(row, state.filter) && search.matches(row.name))
            visible.append(row);
    }
    return visible;
}

std::optional<TimelineRow> selectedRow(const QList<TimelineRow> &visible, const TimelineViewState &state)
{
    if (!state.pickedRow)
        return std::nullopt;
    for (const TimelineRow &row : visible) {
        // If the picked id is not among the visible rows, for instance because the filter or
        // search hides it, there is no selection. The state's pickedRow stays set all the same.
        if (row.id() == *state.pickedRow)
            return row;
    }
    return std::nullopt;
}

int filterCount(const QList<TimelineRow> &rows, TimelineFilter filter)
{
    int count = 0;
    for (const TimelineRow &row : rows)
        count += passesFilter(row, filter) ? 1 : 0;
    return count;
}

QString rangePhrase(TimelineRange range)
{
    switch (range) {
    case TimelineRange::Day:
        return QStringLiteral("today");
    case TimelineRange::Week:
        return QStringLiteral("in the past 7 days");
    case TimelineRange::Month:
        return QStringLiteral("in the past 30 days");
    }
    // Reached only for a value outside the three ranges, which gives an empty phrase.
    return {};
}

QString rangeHeading(TimelineRange range)
{
    switch (range) {
    case TimelineRange::Day:
        return QStringLiteral("Today");
    case TimelineRange::Week:
        return QStringLiteral("Past 7 days");
    case TimelineRange::Month:
        return QStringLiteral("Past 30 days");
    }
    return {};
}

QString scopeLabel(TimelineRange range, TimelineFilter filter)
{
    if (filter == TimelineFilter::All)
        return rangeHeading(range);
    // With the filter word "Microphone" and the day range this gives "Microphone, today". The
    // heading is lower-cased, so "Past 7 days" becomes "past 7 days".
    return filterScopeWord(filter) + QStringLiteral(", ") + rangeHeading(range).toLower();
}

QString dateLine(TimelineRange range, Date now, const Calendar &calendar)
{
    // The day range shows one full date. The other ranges show two short dates from startDate to
    // now.
    if (range == TimelineRange::Day)
        return dayText(now, calendar);
    return shortDayMonthText(startDate(range, now, calendar), calendar) + QStringLiteral(" – ")
        + shortDayMonthText(now, calendar);
}

EmptyState emptyState(const QList<TimelineRow> &rows, const TimelineViewState &state, bool watchingNetwork)
{
    const QString phrase = rangePhrase(state.range);
    const QString query = trimmedSearch(state.search);
    const TimelineFilter filter = state.filter;
    // This case applies only when not a single network row was loaded. Rows recorded while watch
    // was on fall through to the usual messages.
    if (filter == TimelineFilter::Network && !watchingNetwork && filterCount(rows, TimelineFilter::Network) == 0)
        return {QStringLiteral("Network watch is off"),
                QStringLiteral("Turn it on in Kivimo's settings, then every app that goes online shows up here.")};
    // No rows at all in the range outranks the search and the picked app: the message is about the
    // range, not the user's choices.
    if (rows.isEmpty())
        return {QStringLiteral("Nothing tapped ") + phrase + QStringLiteral(". Nice."),
                QStringLiteral("When an app opens your mic or camera, it shows up here.")};
    // A non-empty search decides the wording before the picked app does, and the title quotes the
    // trimmed search. Under the Network filter the message reads "used the network".
    if (!query.isEmpty()) {
        const QString title = QStringLiteral("No “") + query + QStringLiteral("” in here");
        if (filter == TimelineFilter::Busted)
            return {title, QStringLiteral("No app by that name got Busted ") + phrase + QStringLiteral(".")};
        return {title,
                QStringLiteral("No app by that name used ") + sensorWords(filter) + QStringLiteral(" ") + phrase
                    + QStringLiteral(".")};
    }
    // With no search, a picked app gets its own wording from verbPhrase: with Mic picked it reads
    // "didn't use the mic".
    if (state.pickedApp)
        return {QStringLiteral("Nothing from ") + shownName(state.pickedApp->name) + QStringLiteral(" here"),
                shownName(state.pickedApp->name) + QStringLiteral(" didn't ") + verbPhrase(filter) + QStringLiteral(" ")
                    + phrase + QStringLiteral(".")};
    switch (filter) {
    case TimelineFilter::Busted:
        return {QStringLiteral("Nobody got BUSTED"),
                QStringLiteral("No app broke the rules ") + phrase + QStringLiteral(". Nice.")};
    case TimelineFilter::Network:
        return {QStringLiteral("The network stayed quiet"),
                QStringLiteral("No app moved 1 MB or more ") + phrase + QStringLiteral(".")};
    case TimelineFilter::Mic:
        return {QStringLiteral("The mic stayed quiet"),
                QStringLiteral("No app used ") + sensorWords(filter) + QStringLiteral(" ") + phrase
                    + QStringLiteral(".")};
    case TimelineFilter::Camera:
        return {QStringLiteral("The camera stayed quiet"),
                QStringLiteral("No app used ") + sensorWords(filter) + QStringLiteral(" ") + phrase
                    + QStringLiteral(".")};
    // All, with no search and no app, returns the blank state below.
    case TimelineFilter::All:
        break;
    }
    // Every loaded row is visible with no filter, search or app: never shown.
    return {};
}

QString pickedAppCountText(int visible, int total, TimelineRange range)
{
    // The two-argument arg fills %3 and %4 together. 1 of 1 gives "1 of 1 event today", and 3 of
    // 12 on the week range gives "3 of 12 events in the past 7 days".
    return QStringLiteral("%1 of %2 event%3 %4")
        .arg(visible)
        .arg(total)
        .arg(total == 1 ? QString() : QStringLiteral("s"), rangePhrase(range));
}

QString exportFileName(TimelineRange range, Date now)
{
    QString word;
    // These are the rangePhrase words without "in the", since the name carries no sentence.
    switch (range) {
    case TimelineRange::Day:
        word = QStringLiteral("today");
        break;
    case TimelineRange::Week:
        word = QStringLiteral("past 7 days");
        break;
    case TimelineRange::Month:
        word = QStringLiteral("past 30 days");
        break;
    }
    // now is in seconds, so multiplying by 1000 gives milliseconds. The date is taken in UTC, so
    // near midnight it can differ from the local day.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0), QTimeZone::utc());
    return QStringLiteral("Kivimo ") + word + QStringLiteral(" ") + utc.date().toString(Qt::ISODate)
        + QStringLiteral(".csv");
}
