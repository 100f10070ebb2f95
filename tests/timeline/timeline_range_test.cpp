// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "timeline/model/timeline_range.h"

namespace {

// Parsing must match the raw string exactly. Other casing, a leading space, the empty string or an
// unknown word all give nullopt.
TEST(TimelineRange, ParsesOnlyItsOwnRawStrings)
{
    for (TimelineRange range : AllTimelineRanges)
        EXPECT_EQ(parseRaw<TimelineRange>(rawString(range)), range);
    EXPECT_EQ(rawString(TimelineRange::Day), QStringLiteral("Day"));
    EXPECT_EQ(rawString(TimelineRange::Week), QStringLiteral("Week"));
    EXPECT_EQ(rawString(TimelineRange::Month), QStringLiteral("Month"));
    // The text is streamed into the failure message, so a failing case names the input that was
    // wrongly accepted.
    for (const char *text : {"day", "DAY", " Day", "", "Year"})
        EXPECT_EQ(parseRaw<TimelineRange>(QString::fromLatin1(text)), std::nullopt) << text;
}

// A now, a range, and the expected start of that range.
struct StartCase
{
    const char *name;
    Date now;
    TimelineRange range;
    Date expected;
};

// Week goes back 6 calendar days (the 15th to the 9th) and Month 29 (15 December to 16 November).
// Each start lands on local midnight, not on now minus a count of seconds.
TEST(TimelineRange, StartsAtLocalMidnightCountingCalendarDays)
{
    const StartCase cases[] = {
        {"day", localDate(2026, 12, 15, 15, 30), TimelineRange::Day, localDate(2026, 12, 15, 0, 0)},
        {"day, just after midnight", localDate(2026, 12, 15, 0, 0, 1), TimelineRange::Day,
         localDate(2026, 12, 15, 0, 0)},
        {"week", localDate(2026, 12, 15, 15, 30), TimelineRange::Week, localDate(2026, 12, 9, 0, 0)},
        {"month", localDate(2026, 12, 15, 15, 30), TimelineRange::Month, localDate(2026, 11, 16, 0, 0)},
        // 8 March has 23 hours: the week back from the 10th is 6 days and one
        // hour short of 6 × 86,400 s, but still starts at midnight.
        {"week across spring forward", localDate(2026, 3, 10, 0, 30), TimelineRange::Week, localDate(2026, 3, 4, 0, 0)},
        {"month across fall back", localDate(2026, 11, 20, 23, 0), TimelineRange::Month, localDate(2026, 10, 22, 0, 0)},
        {"day on the fall-back day", localDate(2026, 11, 1, 23, 0), TimelineRange::Day, localDate(2026, 11, 1, 0, 0)},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startDate(c.range, c.now, usCalendar()), c.expected);
    }
    // The zone is the calendar's: midnight in Berlin is 18:00 the day before in New York.
    const Calendar berlin{QStringLiteral("Europe/Berlin"), QStringLiteral("de_DE")};
    // localDate stays in the test zone, so Berlin's midnight on the 15th is written here as 18:00
    // on the 14th.
    EXPECT_EQ(startDate(TimelineRange::Day, localDate(2026, 12, 15, 15, 30), berlin), localDate(2026, 12, 14, 18, 0));
}

} // namespace
