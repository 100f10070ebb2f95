// SPDX-License-Identifier: MIT
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/text/text.h"
#include "test_calendars.h"

namespace {

// One row of the byte table: the count given to bytesText and the texts expected from the en_US
// and the de_DE calendar.
struct BytesCase
{
    qint64 bytes;
    const char *us;
    const char *german;
};

// Values under 10 of a unit keep one decimal, dropped when it is zero ("1 KB"), and larger ones
// keep none. The unit steps up once the rounded value reaches 1000: 999,499 bytes is 999.499 KB
// and shows as "999 KB", while 999,500 rounds to 1000 KB and so shows as "1 MB". Negative counts
// never leave bytes, and only exactly 1 takes the singular "byte".
TEST(Text, BytesTextMovesUpWhenTheRoundedValueReachesAThousand)
{
    const BytesCase cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {-1, "-1 bytes", "-1 bytes"},
        {-5, "-5 bytes", "-5 bytes"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1 KB"},
        {1500, "1.5 KB", "1,5 KB"},
        // The formatter rounds half to even: 1.25 is "1.2", not "1.3".
        {1250, "1.2 KB", "1,2 KB"},
        {9949, "9.9 KB", "9,9 KB"},
        {9950, "10 KB", "10 KB"},
        {12345, "12 KB", "12 KB"},
        {999499, "999 KB", "999 KB"},
        {999500, "1 MB", "1 MB"},
        {100'000'000, "100 MB", "100 MB"},
        {2'500'000'000, "2.5 GB", "2,5 GB"},
        // TB is the last unit: it takes 1000 and more, grouped by the locale.
        {999'500'000'000'000, "1,000 TB", "1.000 TB"},
        {9'999'999'999'999'999, "10,000 TB", "10.000 TB"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808 bytes", "-9223372036854775808 bytes"},
    };
    // The byte count goes into each failure message, so rows that fail in the same assertion can
    // be told apart.
    for (const BytesCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(bytesText(c.bytes, usCalendar()), QString::fromUtf8(c.us));
        EXPECT_EQ(bytesText(c.bytes, germanCalendar()), QString::fromUtf8(c.german));
    }
}

// One row of the duration table: the seconds between start and end, and the short and long texts
// expected.
struct DurationCase
{
    double seconds;
    const char *shortForm;
    const char *longForm;
};

// Seconds are cut, not rounded: 59.9 gives "59 sec" and 119 gives "1 min". From 3600 on, the text
// shows hours and minutes and keeps "0 min". Negative spans and NaN both give zero.
TEST(Text, DurationTextCutsToWholeUnitsAndKeepsZeroMinutes)
{
    const DurationCase cases[] = {
        {-5, "0 sec", "0 seconds"},
        {0, "0 sec", "0 seconds"},
        {1, "1 sec", "1 second"},
        {45, "45 sec", "45 seconds"},
        {59.9, "59 sec", "59 seconds"},
        {60, "1 min", "1 minute"},
        {119, "1 min", "1 minute"},
        {3599, "59 min", "59 minutes"},
        {3600, "1 hr 0 min", "1 hour 0 minutes"},
        {3660, "1 hr 1 min", "1 hour 1 minute"},
        {7320, "2 hr 2 min", "2 hours 2 minutes"},
        {100 * 3600.0, "100 hr 0 min", "100 hours 0 minutes"},
        {std::nan(""), "0 sec", "0 seconds"},
    };
    // durationText takes a start and an end; each case adds its seconds to one fixed start, so the
    // -5 row ends before it starts.
    const Date start = 1'800'000'000;
    for (const DurationCase &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(start, start + c.seconds, false), QString::fromUtf8(c.shortForm));
        EXPECT_EQ(durationText(start, start + c.seconds, true), QString::fromUtf8(c.longForm));
    }
}

// The count is written as given. Only the long form gets an "s", and it gets one for every count
// other than 1, zero included.
TEST(Text, AmountTextPluralizesOnlyTheLongForm)
{
    EXPECT_EQ(amountText(0, u"hr", u"hour", true), QStringLiteral("0 hours"));
    EXPECT_EQ(amountText(1, u"hr", u"hour", true), QStringLiteral("1 hour"));
    EXPECT_EQ(amountText(2, u"hr", u"hour", false), QStringLiteral("2 hr"));
    EXPECT_EQ(amountText(12345, u"x", u"thing", true), QStringLiteral("12345 things"));
}

// A name of three or more dot-separated pieces keeps the pieces from the third on, joined by
// spaces; empty pieces from doubled or outer dots are dropped first. Names with fewer pieces, with
// a blank, or of dots only come back unchanged.
TEST(Text, FriendlyNameKeepsThePiecesFromTheThirdOn)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a.b.Recorder", "Recorder"},
        {"a.b.screen.capture", "screen capture"},
        {"a..b.Recorder", "Recorder"},
        {".a.b.Recorder.", "Recorder"},
        {"com.example", "com.example"},
        {"a.b.Screen Recorder", "a.b.Screen Recorder"},
        {"Recorder", "Recorder"},
        {"", ""},
        {"...", "..."},
    };
    // The input name is added to the failure message.
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(friendlyName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

// en_US times end in a lower-case "am" or "pm" after U+00A0. de_DE times use 24 hours and no day
// period.
TEST(Text, TimeTextIsLowerCaseWithANoBreakSpaceBeforeTheDayPeriod)
{
    // 15:04:05 on 15 December, when New York keeps standard time, five hours behind UTC.
    const Date afternoon = localDate(2026, 12, 15, 15, 4, 5);
    EXPECT_EQ(timeText(afternoon, false, usCalendar()), QStringLiteral("3:04") + Nbsp + QStringLiteral("pm"));
    EXPECT_EQ(timeText(afternoon, true, usCalendar()), QStringLiteral("3:04:05") + Nbsp + QStringLiteral("pm"));
    // The hour after midnight reads 12 on the 12-hour clock.
    EXPECT_EQ(timeText(localDate(2026, 12, 15, 0, 7), false, usCalendar()),
              QStringLiteral("12:07") + Nbsp + QStringLiteral("am"));
    // U+202F, the narrow no-break space, must not appear, not even in the long form with seconds.
    EXPECT_FALSE(timeText(afternoon, true, usCalendar()).contains(QChar(0x202F)));

    EXPECT_EQ(timeText(afternoon, false, germanCalendar()), QStringLiteral("15:04"));
    EXPECT_EQ(timeText(afternoon, true, germanCalendar()), QStringLiteral("15:04:05"));

    // The zone is the calendar's, not the process's.
    const Calendar utc{QStringLiteral("UTC"), QStringLiteral("de_DE")};
    // 15:04 in New York in December is 20:04 UTC, so the UTC calendar moves the hour by five.
    EXPECT_EQ(timeText(afternoon, false, utc), QStringLiteral("20:04"));
}

TEST(Text, DayAndWeekdayFollowTheLocale)
{
    // 23:30 local time is 04:30 of the next day in UTC, which the last check relies on.
    const Date tuesday = localDate(2026, 12, 15, 23, 30);
    EXPECT_EQ(dayText(tuesday, usCalendar()), QStringLiteral("Tue, Dec 15"));
    EXPECT_EQ(weekdayText(tuesday, usCalendar()), QStringLiteral("Tue"));
    // The German form puts the day before the month, with an abbreviation dot after both the
    // weekday and the month.
    EXPECT_EQ(dayText(tuesday, germanCalendar()), QStringLiteral("Di., 15. Dez."));
    // Alone, the weekday takes its stand-alone form: no abbreviation dot.
    EXPECT_EQ(weekdayText(tuesday, germanCalendar()), QStringLiteral("Di"));
    // 23:30 in New York is already Wednesday in UTC.
    EXPECT_EQ(weekdayText(tuesday, Calendar{QStringLiteral("UTC"), QStringLiteral("en_US")}), QStringLiteral("Wed"));
}

// dayMonthText writes the full month name and the day, in the locale's order.
TEST(Text, DayAndFullMonthFollowTheLocale)
{
    const Date tuesday = localDate(2026, 12, 15, 23, 30);
    EXPECT_EQ(dayMonthText(tuesday, usCalendar()), QStringLiteral("December 15"));
    EXPECT_EQ(dayMonthText(tuesday, germanCalendar()), QStringLiteral("15. Dezember"));
    // The day is the calendar zone's.
    EXPECT_EQ(dayMonthText(tuesday, Calendar{QStringLiteral("UTC"), QStringLiteral("en_US")}),
              QStringLiteral("December 16"));
}

// One row of the whenText table: a name for the trace, the moment shown, the current moment, the
// English text as a table writes it, and the German text.
struct WhenCase
{
    const char *name;
    Date date;
    Date now;
    const char *us;
    const char *german;
};

// The same calendar day gives "at" and the time, and the calendar day before gives "yesterday at".
// Every other day, a later one included, gives "on", the day text and the time. "at", "yesterday"
// and "on" stay English under de_DE; only the time and day forms follow the locale. In the
// fall-back row 48.5 hours pass (24 h 40 min to the end of the 25-hour 1 November, plus 23 h 50
// min), yet the text is still "yesterday".
TEST(Text, WhenTextCountsCalendarDaysAcrossDaylightSaving)
{
    const WhenCase cases[] = {
        {"same day", localDate(2026, 12, 15, 3, 4), localDate(2026, 12, 15, 15, 0), "at 3:04 am", "at 03:04"},
        {"yesterday just before midnight", localDate(2026, 12, 14, 23, 59), localDate(2026, 12, 15, 0, 1),
         "yesterday at 11:59 pm", "yesterday at 23:59"},
        // 8 March has 23 hours: 86,400 s before 00:30 on the 9th is still the 7th.
        {"yesterday was the spring-forward day", localDate(2026, 3, 8, 0, 10), localDate(2026, 3, 9, 0, 30),
         "yesterday at 12:10 am", "yesterday at 00:10"},
        {"the day before the spring-forward day", localDate(2026, 3, 7, 23, 50), localDate(2026, 3, 9, 0, 30),
         "on Sat, Mar 7 at 11:50 pm", "on Sa., 7. März at 23:50"},
        // 1 November has 25 hours.
        {"yesterday was the fall-back day", localDate(2026, 11, 1, 0, 20), localDate(2026, 11, 2, 23, 50),
         "yesterday at 12:20 am", "yesterday at 00:20"},
        {"two days back", localDate(2026, 12, 13, 15, 4), localDate(2026, 12, 15, 9, 0), "on Sun, Dec 13 at 3:04 pm",
         "on So., 13. Dez. at 15:04"},
        {"tomorrow", localDate(2026, 12, 16, 8, 0), localDate(2026, 12, 15, 9, 0), "on Wed, Dec 16 at 8:00 am",
         "on Mi., 16. Dez. at 08:00"},
    };
    for (const WhenCase &c : cases) {
        SCOPED_TRACE(c.name);
        // us() swaps the table's blank before "am" or "pm" for the no-break space that timeText
        // writes.
        EXPECT_EQ(whenText(c.date, c.now, usCalendar()), us(c.us));
        EXPECT_EQ(whenText(c.date, c.now, germanCalendar()), QString::fromUtf8(c.german));
    }
}

// Up to three names are all listed, the last joined by "and". From four on, only the first two
// show and the rest are counted, so five names give "a, b and 3 more".
TEST(Text, JoinedNamesCountsWhatDoesNotFit)
{
    const QStringList all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                          QStringLiteral("e")};
    // Indexed by the number of leading names given, from none to all five.
    const char *expected[] = {"", "a", "a and b", "a, b and c", "a, b and 2 more", "a, b and 3 more"};
    for (qsizetype n = 0; n <= all.size(); ++n)
        EXPECT_EQ(joinedNames(all.first(n)), QString::fromUtf8(expected[n])) << n;
    // Unchanged: no sorting, no removal of duplicates.
    EXPECT_EQ(joinedNames({QStringLiteral("z"), QStringLiteral("z")}), QStringLiteral("z and z"));
}

} // namespace

// Control characters, line separators and bidirectional formatting characters each turn into a
// blank. Blanks then collapse to one and the ends are trimmed, so U+202B after "Rec " leaves a
// single blank. A name with right-to-left letters is then wrapped in an isolate; other letters and
// emoji stay as they are.
TEST(ShownName, ProgramNamesCannotBreakLinesOrReorderTheText)
{
    // First strong isolate and pop directional isolate, the pair that wraps a right-to-left name.
    const QChar fsi(0x2068);
    const QChar pdi(0x2069);
    const struct
    {
        QString given;
        QString shown;
    } cases[] = {
        {QStringLiteral("Zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("Two\nLines"), QStringLiteral("Two Lines")},
        {QStringLiteral("\tTabbed\r\n"), QStringLiteral("Tabbed")},
        {QStringLiteral("Bell\aand\x1b[31mred"), QStringLiteral("Bell and [31mred")},
        {QStringLiteral("rec") + QChar(0x202E) + QStringLiteral("exe.txt"), QStringLiteral("rec exe.txt")},
        {QStringLiteral("a") + QChar(0x2066) + QStringLiteral("b") + QChar(0x2069) + QChar(0x200F),
         QStringLiteral("a b")},
        {QStringLiteral("line") + QChar(0x2028) + QStringLiteral("sep"), QStringLiteral("line sep")},
        {QStringLiteral("מקליט"), fsi + QStringLiteral("מקליט") + pdi},
        {QStringLiteral("Rec ") + QChar(0x202B) + QStringLiteral("مسجل"), fsi + QStringLiteral("Rec مسجل") + pdi},
        {QStringLiteral("Café 😀"), QStringLiteral("Café 😀")},
        {QString(), QString()},
    };
    // The failure message shows the given name as UTF-8.
    for (const auto &c : cases)
        EXPECT_EQ(shownName(c.given), c.shown) << c.given.toStdString();
}
