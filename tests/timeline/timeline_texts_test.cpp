// SPDX-License-Identifier: MIT
#include <cmath>

#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "timeline/model/timeline_texts.h"

namespace {

// A fixed reference instant, 15:00 local time, so every expected text is independent of the real
// clock; adding or subtracting a double moves it by that many seconds, as the cases below rely on.
const Date Now = localDate(2026, 12, 15, 15, 0);

// The cases pin each step. Under 60 seconds, and also negative ages and NaN, the text is "just
// now". Minutes and hours are truncated, so 3599 gives 59 min and 86399 gives 23 hr. From 86400 up
// to 172799 the text is "yesterday". After that come whole days, so 10 days plus 5 seconds still
// reads "10 days ago".
TEST(TimelineTexts, AgoTextSteps)
{
    const std::pair<double, const char *> cases[] = {
        {-30, "just now"},          {0, "just now"},       {59, "just now"},       {59.9, "just now"},
        {60, "1 min ago"},          {3599, "59 min ago"},  {3600, "1 hr ago"},     {86399, "23 hr ago"},
        {86400, "yesterday"},       {172799, "yesterday"}, {172800, "2 days ago"}, {10 * 86400 + 5, "10 days ago"},
        {std::nan(""), "just now"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(agoText(Now - seconds, Now), QString::fromUtf8(expected)) << seconds;
}

// Under an hour the text shows minutes and seconds and drops "0 s", so 60 reads "1 min" and 61
// reads "1 min 1 s". Fractions are truncated, so 120.5 reads "2 min", and negatives read 0 sec.
// From an hour up, the text always shows hours and minutes and never rolls over into days, so
// 90000 reads "25 hr 0 min".
TEST(TimelineTexts, PreciseDurationTextShowsSecondsBelowAnHour)
{
    const std::pair<double, const char *> cases[] = {
        {-10, "0 sec"},   {0, "0 sec"},          {59.9, "59 sec"},     {60, "1 min"},        {61, "1 min 1 s"},
        {120.5, "2 min"}, {3599, "59 min 59 s"}, {3600, "1 hr 0 min"}, {3661, "1 hr 1 min"}, {90000, "25 hr 0 min"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(preciseDurationText(Now, Now + seconds), QString::fromUtf8(expected)) << seconds;
}

// One duration with its expected text under the US and the German calendar.
struct ShortCase
{
    double seconds;
    const char *us;
    const char *german;
};

// Below one second the text is "0 min". Whole seconds are shown up to 59.9, and minutes are
// rounded, so 89 gives 1 and 3599 gives 60 min rather than 1 hr. Hours take one decimal with the
// locale's decimal mark up to 35819 s, which gives 9.9. At 35820 s the value rounds to 9.95 or
// more and shows no decimal. Grouping follows the locale, giving 1,234 against 1.234.
TEST(TimelineTexts, ShortDurationTextRoundsMinutesAndFormatsHoursByLocale)
{
    const ShortCase cases[] = {
        {0, "0 min", "0 min"},
        {0.5, "0 min", "0 min"},
        {-4, "0 min", "0 min"},
        {1, "1 sec", "1 sec"},
        {59.9, "59 sec", "59 sec"},
        {60, "1 min", "1 min"},
        {89, "1 min", "1 min"},
        // Halves go away from zero.
        {90, "2 min", "2 min"},
        {3599, "60 min", "60 min"},
        {3600, "1 hr", "1 hr"},
        {5400, "1.5 hr", "1,5 hr"},
        {7200, "2 hr", "2 hr"},
        // 9.95 hours and more take no decimal.
        {35'820, "10 hr", "10 hr"},
        {35'819, "9.9 hr", "9,9 hr"},
        {3600.0 * 1234, "1,234 hr", "1.234 hr"},
        {std::nan(""), "0 min", "0 min"},
    };
    for (const ShortCase &c : cases) {
        // Each pass checks two locales, so the trace tags either failure with its input.
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(shortDurationText(c.seconds, usCalendar()), QString::fromUtf8(c.us));
        EXPECT_EQ(shortDurationText(c.seconds, germanCalendar()), QString::fromUtf8(c.german));
    }
}

struct RangeCase
{
    Date start;
    Date end;
    const char *us;
    const char *german;
};

// A US range writes am or pm once when both ends share it and on each end otherwise, which
// includes an 11 pm to 12 am range that crosses midnight. The German calendar uses the 24-hour
// clock and writes no day period.
TEST(TimelineTexts, TimeRangeTextWritesASharedDayPeriodOnce)
{
    const RangeCase cases[] = {
        {localDate(2026, 12, 15, 10, 0), localDate(2026, 12, 15, 11, 0), "10:00 – 11:00 am", "10:00 – 11:00"},
        {localDate(2026, 12, 15, 11, 0), localDate(2026, 12, 15, 12, 0), "11:00 am – 12:00 pm", "11:00 – 12:00"},
        {localDate(2026, 12, 15, 23, 0), localDate(2026, 12, 16, 0, 0), "11:00 pm – 12:00 am", "23:00 – 00:00"},
        {localDate(2026, 12, 15, 21, 5), localDate(2026, 12, 15, 21, 55), "9:05 – 9:55 pm", "21:05 – 21:55"},
    };
    for (const RangeCase &c : cases) {
        EXPECT_EQ(timeRangeText(c.start, c.end, usCalendar()), us(c.us)) << c.us;
        EXPECT_EQ(timeRangeText(c.start, c.end, germanCalendar()), QString::fromUtf8(c.german));
    }
}

// Only the hour is kept, so 15:40 reads "3 pm", and midnight reads "12 am".
TEST(TimelineTexts, HourOfDayTextIsTheHourAlone)
{
    EXPECT_EQ(hourOfDayText(localDate(2026, 12, 15, 15, 40), usCalendar()), us("3 pm"));
    EXPECT_EQ(hourOfDayText(localDate(2026, 12, 15, 0, 5), usCalendar()), us("12 am"));
    // The US text must not hold U+202F, the narrow no-break space.
    EXPECT_FALSE(hourOfDayText(Now, usCalendar()).contains(QChar(0x202F)));
    // The German hour word is expected in lower case.
    EXPECT_EQ(hourOfDayText(localDate(2026, 12, 15, 15, 40), germanCalendar()), QStringLiteral("15 uhr"));
    // The first Calendar field is the zone the text is written in: the same instant, 15:40 local,
    // reads 8 pm in UTC, which puts the local zone five hours behind UTC in December.
    EXPECT_EQ(hourOfDayText(localDate(2026, 12, 15, 15, 40), Calendar{QStringLiteral("UTC"), QStringLiteral("en_US")}),
              us("8 pm"));
}

// hourLabelText names hour slot N of the day that now falls on. The expected labels are the same
// on all three days the test names, including the clock-change days.
TEST(TimelineTexts, HourLabelsFollowTheWallClockOnDaylightSavingDays)
{
    struct DayCase
    {
        const char *name;
        Date now;
    };
    // Counting hours in seconds from midnight would label hour 6 "7 am" on
    // the spring-forward day and "5 am" on the fall-back day.
    const DayCase days[] = {
        {"plain day", localDate(2026, 12, 15, 15, 0)},
        {"spring forward", localDate(2026, 3, 8, 20, 0)},
        {"fall back", localDate(2026, 11, 1, 20, 0)},
    };
    for (const DayCase &day : days) {
        SCOPED_TRACE(day.name);
        EXPECT_EQ(hourLabelText(0, day.now, usCalendar()), us("12 am"));
        EXPECT_EQ(hourLabelText(6, day.now, usCalendar()), us("6 am"));
        EXPECT_EQ(hourLabelText(12, day.now, usCalendar()), us("12 pm"));
        EXPECT_EQ(hourLabelText(18, day.now, usCalendar()), us("6 pm"));
        EXPECT_EQ(hourLabelText(23, day.now, usCalendar()), us("11 pm"));
        EXPECT_EQ(hourLabelText(18, day.now, germanCalendar()), QStringLiteral("18 uhr"));
        // The spring-forward day has no 2 am; its label is still "2 am".
        EXPECT_EQ(hourLabelText(2, day.now, usCalendar()), us("2 am"));
    }
}

// Empty texts are dropped and the rest are joined with ", ". A list holding nothing but empty
// texts gives an empty string.
TEST(TimelineTexts, JoinNonEmptySkipsEmptyTexts)
{
    EXPECT_EQ(joinNonEmpty({}), QString());
    EXPECT_EQ(joinNonEmpty({QString(), QString()}), QString());
    EXPECT_EQ(joinNonEmpty({QString(), QStringLiteral("b")}), QStringLiteral("b"));
    EXPECT_EQ(joinNonEmpty({QStringLiteral("a"), QString(), QStringLiteral("c")}), QStringLiteral("a, c"));
}

struct StateCase
{
    const char *name;
    MacContext context;
    QList<MacSpan> spans;
    const char *us;
    const char *german;
};

// "In use" comes from the context alone, even with a matching-looking span. For idle or locked, a
// span counts only if it has the same state and covers start, where both ends count. An open span
// ends at now. Of the spans that count, the one that began latest wins. It is written as a time
// alone when it began on now's day, and as weekday plus time otherwise. With no span that counts,
// the bare state name is shown.
TEST(TimelineTexts, MacStateLabelNamesTheLatestMatchingSpan)
{
    const Date start = localDate(2026, 12, 15, 9, 30);
    const Date now = localDate(2026, 12, 15, 10, 0);
    const MacSpan idleAtNine{MacState::idle, localDate(2026, 12, 15, 9, 0), localDate(2026, 12, 15, 9, 45)};
    // No end: still going, so it covers start through now.
    const MacSpan lockedSinceMonday{MacState::locked, localDate(2026, 12, 14, 23, 40), std::nullopt};
    // Ends at 9:29, one minute short of the 9:30 start, so it does not count.
    const MacSpan idleEndedBefore{MacState::idle, localDate(2026, 12, 15, 8, 0), localDate(2026, 12, 15, 9, 29)};
    // Begins one minute after start, so it does not count either.
    const MacSpan idleLater{MacState::idle, localDate(2026, 12, 15, 9, 31), std::nullopt};
    const StateCase cases[] = {
        {"active", MacContext::active, {idleAtNine}, "In use", "In use"},
        {"idle without a span", MacContext::idle, {}, "Idle", "Idle"},
        {"idle, only other states", MacContext::idle, {lockedSinceMonday}, "Idle", "Idle"},
        {"idle, spans that miss the start", MacContext::idle, {idleEndedBefore, idleLater}, "Idle", "Idle"},
        {"idle since the same day",
         MacContext::idle,
         {idleEndedBefore, idleAtNine},
         "Idle since 9:00 am",
         "Idle since 09:00"},
        {"locked since an earlier day, still going",
         MacContext::locked,
         {lockedSinceMonday},
         "Locked since Mon 11:40 pm",
         "Locked since Mo 23:40"},
        {"the latest of two",
         MacContext::locked,
         {lockedSinceMonday, {MacState::locked, localDate(2026, 12, 15, 9, 10), start}},
         "Locked since 9:10 am",
         "Locked since 09:10"},
        {"a span ending exactly at the start counts",
         MacContext::idle,
         {{MacState::idle, localDate(2026, 12, 15, 9, 20), start}},
         "Idle since 9:20 am",
         "Idle since 09:20"},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macStateLabel(c.context, start, c.spans, now, usCalendar()), us(c.us));
        EXPECT_EQ(macStateLabel(c.context, start, c.spans, now, germanCalendar()), QString::fromUtf8(c.german));
    }
}

// An open span ends at now. With now equal to start, the 9:00 span reaches the start and counts.
// With now one second earlier, it falls short.
TEST(TimelineTexts, MacStateLabelTakesNowAsTheEndOfASpanStillGoing)
{
    const Date start = localDate(2026, 12, 15, 9, 30);
    const QList<MacSpan> spans{{MacState::idle, localDate(2026, 12, 15, 9, 0), std::nullopt}};
    EXPECT_EQ(macStateLabel(MacContext::idle, start, spans, start, usCalendar()), us("Idle since 9:00 am"));
    // A now before the start (a clock set back) leaves the open span short of it.
    EXPECT_EQ(macStateLabel(MacContext::idle, start, spans, start - 1, usCalendar()), QStringLiteral("Idle"));
}

} // namespace
