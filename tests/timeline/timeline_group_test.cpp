// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/model/timeline_group.h"
#include "timeline_fixtures.h"

namespace {

// One row start and the group title expected for it.
struct TitleCase
{
    const char *name;
    Date start;
    const char *title;
};

// Each closed row alone under the day range, asked on the evening of 15 December.
TEST(TimelineGroups, DayRangeSplitsTodayAtSixNoonAndSix)
{
    // Now is the last second of 15 December, so every case starts earlier the same day or the day
    // before, and none is still going.
    const Date now = localDate(2026, 12, 15, 23, 59, 59);
    const TitleCase cases[] = {
        {"just after midnight", localDate(2026, 12, 15, 0, 0), "Overnight"},
        {"05:59", localDate(2026, 12, 15, 5, 59, 59), "Overnight"},
        {"06:00", localDate(2026, 12, 15, 6, 0), "This morning"},
        {"11:59", localDate(2026, 12, 15, 11, 59, 59), "This morning"},
        {"12:00", localDate(2026, 12, 15, 12, 0), "This afternoon"},
        {"17:59", localDate(2026, 12, 15, 17, 59, 59), "This afternoon"},
        {"18:00", localDate(2026, 12, 15, 18, 0), "This evening"},
        {"23:59", localDate(2026, 12, 15, 23, 59), "This evening"},
        {"yesterday evening", localDate(2026, 12, 14, 20, 0), "Overnight"},
    };
    // Each row lasts one second and stands alone, so exactly one group is expected, and its title
    // depends only on the start.
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TimelineGroup> groups =
            buildGroups({sensorRow("app", c.start, c.start + 1)}, TimelineRange::Day, now, usCalendar());
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().title, QString::fromUtf8(c.title));
    }
}

TEST(TimelineGroups, DayRangeReadsTheWallClockOnDaylightSavingDays)
{
    // Counting 6 × 3600 s from midnight would put these rows under the
    // wrong title: the wall clock already read 07:00 (spring) or only 05:00 (fall).
    const Date springEvening = localDate(2026, 3, 8, 23, 0);
    const Date fallEvening = localDate(2026, 11, 1, 23, 0);
    // Each case brings its own now, the evening of the changeover day, so today is that day.
    const std::pair<Date, TitleCase> cases[] = {
        {springEvening, {"spring forward, 06:30", localDate(2026, 3, 8, 6, 30), "This morning"}},
        {springEvening, {"spring forward, 05:30", localDate(2026, 3, 8, 5, 30), "Overnight"}},
        {fallEvening, {"fall back, 05:30", localDate(2026, 11, 1, 5, 30), "Overnight"}},
        {fallEvening, {"fall back, 06:00", localDate(2026, 11, 1, 6, 0), "This morning"}},
        {fallEvening, {"fall back, 17:59", localDate(2026, 11, 1, 17, 59), "This afternoon"}},
    };
    // The pair unpacks into now for buildGroups and the case to check.
    for (const auto &[now, c] : cases) {
        SCOPED_TRACE(c.name);
        const QList<TimelineGroup> groups =
            buildGroups({sensorRow("app", c.start, c.start + 1)}, TimelineRange::Day, now, usCalendar());
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().title, QString::fromUtf8(c.title));
    }
}

// Rows b and e have no end. Whatever the range, they lead under Right now in input order, even
// though e started the day before.
TEST(TimelineGroups, RowsStillGoingComeFirstUnderRightNow)
{
    const Date now = localDate(2026, 12, 15, 20, 0);
    const QList<TimelineRow> rows{
        sensorRow("a", localDate(2026, 12, 15, 19, 0), localDate(2026, 12, 15, 19, 1)),
        sensorRow("b", localDate(2026, 12, 15, 18, 30), std::nullopt),
        sensorRow("c", localDate(2026, 12, 15, 13, 0), localDate(2026, 12, 15, 13, 1)),
        sensorRow("d", localDate(2026, 12, 15, 12, 0), localDate(2026, 12, 15, 12, 1)),
        sensorRow("e", localDate(2026, 12, 14, 9, 0), std::nullopt),
        sensorRow("f", localDate(2026, 12, 15, 8, 0), localDate(2026, 12, 15, 8, 1)),
        // Out of order input: a title comes back after another one.
        sensorRow("g", localDate(2026, 12, 15, 14, 0), localDate(2026, 12, 15, 14, 1)),
    };
    for (TimelineRange range : AllTimelineRanges) {
        SCOPED_TRACE(rawString(range).toStdString());
        const QList<TimelineGroup> groups = buildGroups(rows, range, now, usCalendar());
        ASSERT_FALSE(groups.isEmpty());
        // The other rows follow under their own titles, never under Right now.
        EXPECT_EQ(groups.first(), (TimelineGroup{QStringLiteral("Right now"), {rows[1], rows[4]}}));
    }
    // Groups form from runs of neighbouring rows. Row g at 14:00 follows the morning row f, so it
    // opens a second This afternoon instead of joining c and d.
    const QList<TimelineGroup> day = buildGroups(rows, TimelineRange::Day, now, usCalendar());
    EXPECT_EQ(
        titles(day),
        (QStringList{QStringLiteral("Right now"), QStringLiteral("This evening"), QStringLiteral("This afternoon"),
                     QStringLiteral("This morning"), QStringLiteral("This afternoon")}));
    // The first afternoon group holds only c and d; g stays in its own later group.
    EXPECT_EQ(day[2].rows, (QList<TimelineRow>{rows[2], rows[3]}));

    // No rows give no groups, not an empty Right now.
    EXPECT_TRUE(buildGroups({}, TimelineRange::Week, now, usCalendar()).isEmpty());
}

// A now, a row start, and the title expected under the US and German calendars.
struct DayTitleCase
{
    const char *name;
    Date now;
    Date start;
    const char *us;
    const char *german;
};

TEST(TimelineGroups, LongerRangesCountCalendarDays)
{
    // Trace for the fall-back case: from 00:20 on 1 November to 23:50 on the 2nd is 48.5 hours
    // because of the 25-hour day. Dividing by 86,400 s would say two days, yet the title is
    // Yesterday.
    const DayTitleCase cases[] = {
        {"today", localDate(2026, 12, 15, 9, 0), localDate(2026, 12, 15, 0, 0), "Today", "Today"},
        {"yesterday", localDate(2026, 12, 15, 9, 0), localDate(2026, 12, 14, 23, 59), "Yesterday", "Yesterday"},
        {"the day before", localDate(2026, 12, 15, 9, 0), localDate(2026, 12, 13, 12, 0), "Sun, Dec 13",
         "So., 13. Dez."},
        // 8 March has 23 hours: 86,400 s before 00:30 on the 9th is still the 7th.
        {"yesterday was the spring-forward day", localDate(2026, 3, 9, 0, 30), localDate(2026, 3, 8, 0, 10),
         "Yesterday", "Yesterday"},
        {"the day before the spring-forward day", localDate(2026, 3, 9, 0, 30), localDate(2026, 3, 7, 23, 50),
         "Sat, Mar 7", "Sa., 7. März"},
        // 1 November has 25 hours.
        {"yesterday was the fall-back day", localDate(2026, 11, 2, 23, 50), localDate(2026, 11, 1, 0, 20), "Yesterday",
         "Yesterday"},
    };
    for (const DayTitleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Week and Month title days the same way. Today and Yesterday stay in English under both
        // locales; older days take the locale's weekday and date form.
        for (TimelineRange range : {TimelineRange::Week, TimelineRange::Month}) {
            const QList<TimelineRow> rows{sensorRow("app", c.start, c.start + 1)};
            EXPECT_EQ(titles(buildGroups(rows, range, c.now, usCalendar())), QStringList{QString::fromUtf8(c.us)});
            EXPECT_EQ(titles(buildGroups(rows, range, c.now, germanCalendar())),
                      QStringList{QString::fromUtf8(c.german)});
        }
    }
}

} // namespace
