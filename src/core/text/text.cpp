// SPDX-License-Identifier: MIT
#include "core/text/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>

#include "core/text/icu_bridge.h"

namespace {

// Sizes use decimal units: 1000 per step, not 1024.
constexpr qint64 BytesPerUnit = 1000;
// Below this a byte value keeps one fraction digit ("9.9 KB"); from here on
// it is whole ("10 KB").
constexpr double FractionDigitLimit = 9.95;
constexpr qint64 SecondsPerMinute = 60;
constexpr qint64 SecondsPerHour = 3600;

// ICU puts U+202F before the day period in some locales. formatTime swaps it for U+00A0.
constexpr char16_t NarrowNoBreakSpace = u'\u202F';
constexpr char16_t NoBreakSpace = u'\u00A0';
// isolated and shownName put this pair around right-to-left pieces.
constexpr char16_t FirstStrongIsolate = u'\u2068';
constexpr char16_t PopDirectionalIsolate = u'\u2069';

// The style selects how makeFormat builds a format. Its int value is part of the cache key in
// formatDate.
enum class DateStyle {
    shortTime,
    mediumTime,
    weekdayDayMonth,
    weekday,
    hour,
    dayMonth,
};

// Building an ICU date format loads locale data and is far slower than
// formatting with it; lists format one row after another with the same
// calendar, so keep the formats of the last few calendars. Formats are not
// thread-safe, hence one cache per thread.
constexpr size_t MaxCachedFormats = 32;

// Time styles use the locale's short or medium time format. The other styles turn a skeleton into
// a locale pattern. Any ICU failure returns null, and the result carries the calendar's zone.
std::unique_ptr<icu::DateFormat> makeFormat(DateStyle style, const Calendar &calendar)
{
    const icu::Locale locale = icubridge::locale(calendar);
    std::unique_ptr<icu::DateFormat> format;
    UErrorCode status = U_ZERO_ERROR;
    switch (style) {
    case DateStyle::shortTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        break;
    case DateStyle::mediumTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        break;
    case DateStyle::weekdayDayMonth:
    case DateStyle::weekday:
    case DateStyle::hour:
    case DateStyle::dayMonth: {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator)
            return nullptr;
        // "j": the locale's preferred hour, with a day period where it uses one.
        const icu::UnicodeString skeleton(style == DateStyle::weekday        ? u"EEE"
                                              : style == DateStyle::hour     ? u"j"
                                              : style == DateStyle::dayMonth ? u"MMMMd"
                                                                             : u"EEEMMMd");
        // getBestPattern orders the skeleton's fields the way the locale does. For example,
        // "MMMMd" gives month then day in en_US and day then month in de.
        const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
        if (U_FAILURE(status))
            return nullptr;
        format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        break;
    }
    }
    if (U_FAILURE(status) || !format)
        return nullptr;
    // adoptTimeZone takes ownership, hence release(). The format then owns the zone.
    format->adoptTimeZone(icubridge::timeZone(calendar).release());
    return format;
}

// An empty string comes back when no format could be made.
QString formatDate(Date date, DateStyle style, const Calendar &calendar)
{
    // The key is style, zone and locale. Each thread has its own map, so formats never cross
    // threads.
    thread_local std::map<std::pair<int, std::pair<QString, QString>>, std::unique_ptr<icu::DateFormat>> cache;
    const auto key = std::make_pair(int(style), std::make_pair(calendar.timeZone, calendar.locale));
    auto it = cache.find(key);
    // An empty field follows the host's zone or the current locale, which may
    // change between calls: never cache those.
    const bool cacheable = !calendar.timeZone.isEmpty() && !calendar.locale.isEmpty();
    std::unique_ptr<icu::DateFormat> uncached;
    icu::DateFormat *format = nullptr;
    // A lookup hit is used only when both fields are set. An uncacheable calendar builds a fresh
    // format on every call.
    if (cacheable && it != cache.end()) {
        format = it->second.get();
    } else {
        auto made = makeFormat(style, calendar);
        if (!made)
            return {};
        format = made.get();
        if (cacheable) {
            // A full cache is emptied all at once rather than evicting one entry. Later calls
            // rebuild what they need.
            if (cache.size() >= MaxCachedFormats)
                cache.clear();
            cache.emplace(key, std::move(made));
        } else {
            // Holding the format here keeps it alive until the format call below, because `format`
            // points into it.
            uncached = std::move(made);
        }
    }
    icu::UnicodeString text;
    // Date is in seconds and ICU takes milliseconds.
    format->format(icubridge::udate(date), text);
    return icubridge::toQString(text);
}

// A time of day as the windows show it: "pm", not "PM"; and a space that
// every font draws, not ICU's U+202F.
QString formatTime(Date date, DateStyle style, const Calendar &calendar)
{
    // The whole text is lower-cased, so a locale word goes too: "15 Uhr" becomes "15 uhr".
    QString text = formatDate(date, style, calendar).toLower();
    text.replace(QChar(NarrowNoBreakSpace), QChar(NoBreakSpace));
    return text;
}

} // namespace

// The value is cut toward zero: -1.7 gives -1 and 59.9 gives 59.
qint64 wholeSeconds(double seconds)
{
    const double cut = std::trunc(seconds);
    // NaN fails every comparison; a span too long for 64 bits is clamped
    // rather than converted out of range.
    if (std::isnan(cut))
        return 0;
    // The double nearest qint64 max is 2^63, one above it, so >= catches that value before the
    // cast could go out of range.
    if (cut >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (cut <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(cut);
}

// A new formatter is built on every call. If ICU fails, Qt formats the number in fixed notation
// with exactly maxFractionDigits digits, ignoring the locale.
QString decimalText(double value, int maxFractionDigits, const Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icubridge::locale(calendar))
                               .precision(icu::number::Precision::maxFraction(maxFractionDigits))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value, 'f', maxFractionDigits);
    return icubridge::toQString(text);
}

QString bytesText(qint64 bytes, const Calendar &calendar)
{
    // Every count below 1000 lands here, negatives too: 1 gives "1 byte" and -5 gives "-5 bytes".
    if (bytes < BytesPerUnit)
        return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    static constexpr const char *Units[] = {"KB", "MB", "GB", "TB"};
    // Trace: 999,950 bytes is 999.95 KB, which rounds to 1000, so it moves up to 0.99995 MB. That
    // is below the limit, so it gets one digit and decimalText shows "1 MB".
    double value = double(bytes) / double(BytesPerUnit);
    size_t unit = 0;
    // A value that would show as 1000 moves up, so "1,000 KB" never appears;
    // only TB has no unit above it.
    while (unit + 1 < std::size(Units) && std::round(value) >= double(BytesPerUnit)) {
        value /= double(BytesPerUnit);
        ++unit;
    }
    // From 9.95 on, one digit would round to 10.0 anyway, so no fraction is asked for: 9.94 gives
    // "9.9" and 9.96 gives "10".
    const int fractionDigits = value < FractionDigitLimit ? 1 : 0;
    return decimalText(value, fractionDigits, calendar) + u' ' + QLatin1String(Units[unit]);
}

// In the long form any amount other than 1 gets an "s", 0 included ("0 seconds"). Short units
// never change.
QString amountText(qint64 amount, QStringView shortUnit, QStringView unitWord, bool longForm)
{
    QString text = QString::number(amount) + u' ';
    if (!longForm)
        return text.append(shortUnit);
    text.append(unitWord);
    if (amount != 1)
        text += u's';
    return text;
}

// The bounds are 59 and 3599 seconds. Minutes and hours are cut, not rounded. Example: 7325 s
// gives 2 hours (7325 / 3600), then 125 s left gives 2 minutes.
QString durationText(Date start, Date end, bool longForm)
{
    // A negative or NaN span reads as none.
    const qint64 s = std::max<qint64>(0, wholeSeconds(end - start));

    if (s <= 59)
        return amountText(s, u"sec", u"second", longForm);
    if (s <= 3599)
        return amountText(s / SecondsPerMinute, u"min", u"minute", longForm);
    return amountText(s / SecondsPerHour, u"hr", u"hour", longForm) + u' '
        + amountText((s % SecondsPerHour) / SecondsPerMinute, u"min", u"minute", longForm);
}

// Empty pieces are skipped before counting, so "a..b.c" has three pieces and becomes "c". A name
// with a space comes back unchanged whatever its dots.
QString friendlyName(const QString &name)
{
    const QStringList pieces = name.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() > 2 && !name.contains(u' '))
        return pieces.mid(2).join(u' ');
    return name;
}

// The scan goes by code point. The first R, AL or AN character wraps the whole piece. Latin
// letters and European digits never do.
QString isolated(const QString &piece)
{
    for (const char32_t c : piece.toUcs4()) {
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
            return QChar(FirstStrongIsolate) + piece + QChar(PopDirectionalIsolate);
    }
    return piece;
}

// Each dropped character only marks a pending blank. The blank is written before the next kept
// character, so leading and trailing blanks vanish and runs collapse: "  a\n\tb " gives "a b".
QString shownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    bool rightToLeft = false;
    bool blank = false;
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool bidiControl =
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || bidiControl || QChar::isSpace(c)) {
            // Whatever broke the line or steered the direction leaves a blank.
            blank = !shown.isEmpty();
            continue;
        }
        // Lone surrogates and unassigned code points are dropped without leaving a blank, so they
        // do not split a word.
        if (category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned)
            continue;
        if (blank)
            shown += u' ';
        blank = false;
        const QChar::Direction direction = QChar::direction(c);
        // Only R and AL letters mark the name right-to-left. Unlike isolated, Arabic digits alone
        // do not wrap it.
        rightToLeft = rightToLeft || direction == QChar::DirR || direction == QChar::DirAL;
        shown += QString::fromUcs4(&c, 1);
    }
    if (rightToLeft)
        return QChar(FirstStrongIsolate) + shown + QChar(PopDirectionalIsolate);
    return shown;
}

// The time goes through formatTime, so the day period is lower case and spaced with U+00A0.
QString timeText(Date date, bool withSeconds, const Calendar &calendar)
{
    return formatTime(date, withSeconds ? DateStyle::mediumTime : DateStyle::shortTime, calendar);
}

QString dayText(Date date, const Calendar &calendar)
{
    return formatDate(date, DateStyle::weekdayDayMonth, calendar);
}

QString dayMonthText(Date date, const Calendar &calendar)
{
    return formatDate(date, DateStyle::dayMonth, calendar);
}

QString weekdayText(Date date, const Calendar &calendar)
{
    return formatDate(date, DateStyle::weekday, calendar);
}

// The same day is tested first, then the calendar day before now. If addingDays gives none, the
// full "on … at …" form is used.
QString whenText(Date date, Date now, const Calendar &calendar)
{
    const QString time = timeText(date, false, calendar);
    if (calendar.sameDay(date, now))
        return QStringLiteral("at ") + isolated(time);
    // One calendar day back, not 86,400 seconds: a DST day has 23 or 25 hours.
    const auto yesterday = calendar.addingDays(now, -1);
    if (yesterday && calendar.sameDay(date, *yesterday))
        return QStringLiteral("yesterday at ") + isolated(time);
    return QStringLiteral("on ") + isolated(dayText(date, calendar)) + QStringLiteral(" at ") + isolated(time);
}

// Up to three names are all listed. From four on, the first two are listed and the rest are
// counted.
QString joinedNames(const QStringList &names)
{
    const qsizetype count = names.size();
    if (count == 0)
        return {};
    if (count == 1)
        return names.first();
    if (count <= 3)
        return names.first(count - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    // Example: five names give "a, b and 3 more".
    return names[0] + QStringLiteral(", ") + names[1] + QStringLiteral(" and ") + QString::number(count - 2)
        + QStringLiteral(" more");
}

// The hour is built from the locale's "j" skeleton and goes through formatTime, so it comes back
// lower case.
QString hourText(Date date, const Calendar &calendar)
{
    return formatTime(date, DateStyle::hour, calendar);
}
