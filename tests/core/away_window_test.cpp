// SPDX-License-Identifier: MIT
#include <optional>

#include <gtest/gtest.h>

#include "core/text/away_window.h"
#include "test_calendars.h"

namespace {

// Builds a span; a nullopt end marks a span that is still running.
MacSpan span(MacState state, Date start, std::optional<Date> end)
{
    return MacSpan{state, start, end};
}

// mergedRanges sorts spans by start regardless of state, reads an end before the start as a point
// at the start, ends a running span at the given now, and joins ranges at most 60 s apart. Trace:
// [t, t+100], [t+120, t+130] after a 20 s gap, then the point t+160 give [t, t+160]; [t+1000,
// t+1100] lies 840 s later and stays apart; the open span becomes [t+5000, t+6000].
TEST(MergedRanges, JoinsSpansLessThanAMinuteApart)
{
    const Date t = 1'800'000'000;
    // Out of order, of mixed states, one running, one ending before it began.
    const QList<MacSpan> spans{
        span(MacState::locked, t + 1000, t + 1100),   span(MacState::idle, t, t + 100),
        span(MacState::asleep, t + 160, t + 150), // ends before it starts: a point
        span(MacState::idle, t + 120, t + 130), // inside the first after merging
        span(MacState::idle, t + 5000, std::nullopt),
    };
    const QList<DateRange> expected{{t, t + 160}, {t + 1000, t + 1100}, {t + 5000, t + 6000}};
    EXPECT_EQ(mergedRanges(spans, t + 6000), expected);

    // The gap rule is inclusive at 60 seconds.
    EXPECT_EQ(mergedRanges({span(MacState::idle, t, t + 10), span(MacState::idle, t + 70, t + 80)}, t).size(), 1);
    EXPECT_EQ(mergedRanges({span(MacState::idle, t, t + 10), span(MacState::idle, t + 71, t + 80)}, t).size(), 2);
    // A span inside an earlier, longer one does not shorten it.
    EXPECT_EQ(mergedRanges({span(MacState::idle, t, t + 500), span(MacState::idle, t + 10, t + 20)}, t),
              (QList<DateRange>{{t, t + 500}}));
    EXPECT_TRUE(mergedRanges({}, t).isEmpty());
}

// One range checked against both test calendars; qualify is passed to rangeText unchanged.
struct RangeCase
{
    const char *name;
    Date start;
    Date end;
    bool qualify;
    const char *us;
    const char *german;
};

// With now at 11:50 pm, US text writes a shared am or pm once after the end and otherwise after
// each time, while German uses 24-hour times with none. Weekdays appear when the range ended on a
// day before now's, or when it runs over 20 hours: 3:00 to 23:00 has none, one second more gets
// "Tue". With qualify false, a range ended two days before now has no weekdays.
TEST(RangeText, WritesASharedDayPeriodOnceAndWeekdaysWhenNotToday)
{
    const Date now = localDate(2026, 12, 15, 23, 50);
    const RangeCase cases[] = {
        {"same evening", localDate(2026, 12, 15, 22, 15), localDate(2026, 12, 15, 23, 40), true, "10:15 to 11:40 pm",
         "22:15 to 23:40"},
        {"across midnight", localDate(2026, 12, 14, 23, 50), localDate(2026, 12, 15, 0, 40), true,
         "11:50 pm to 12:40 am", "23:50 to 00:40"},
        {"night to morning", localDate(2026, 12, 14, 22, 15), localDate(2026, 12, 15, 7, 2), true,
         "10:15 pm to 7:02 am", "22:15 to 07:02"},
        {"ended yesterday", localDate(2026, 12, 14, 22, 15), localDate(2026, 12, 14, 23, 40), true,
         "Mon 10:15 pm to Mon 11:40 pm", "Mo 22:15 to Mo 23:40"},
        {"exactly 20 hours", localDate(2026, 12, 15, 3, 0), localDate(2026, 12, 15, 23, 0), true, "3:00 am to 11:00 pm",
         "03:00 to 23:00"},
        {"over 20 hours", localDate(2026, 12, 15, 3, 0), localDate(2026, 12, 15, 23, 0) + 1, true,
         "Tue 3:00 am to Tue 11:00 pm", "Di 03:00 to Di 23:00"},
        {"not qualified", localDate(2026, 12, 13, 1, 2), localDate(2026, 12, 13, 5, 40), false, "1:02 to 5:40 am",
         "01:02 to 05:40"},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangeText(c.start, c.end, now, usCalendar(), c.qualify), us(c.us));
        EXPECT_EQ(rangeText(c.start, c.end, now, germanCalendar(), c.qualify), QString::fromUtf8(c.german));
    }
}

// The night away runs from m_evening, 11:30 pm, to m_morning, 7:10 am; make always uses the US
// calendar.
class AwayWindowMake : public testing::Test
{
protected:
    // Tuesday 15 December, 7:20 am: the user is back from a night away.
    const Date m_now = localDate(2026, 12, 15, 7, 20);
    const Date m_evening = localDate(2026, 12, 14, 23, 30);
    const Date m_morning = localDate(2026, 12, 15, 7, 10);

    std::optional<AwayWindow> make(const QList<Date> &starts, const QList<MacSpan> &spans) const
    {
        return AwayWindow::make(starts, spans, m_now, usCalendar());
    }
};

// Spans alone make no window: at least one start is needed.
TEST_F(AwayWindowMake, NoStartsNoWindow)
{
    EXPECT_EQ(make({}, {span(MacState::idle, m_evening, m_morning)}), std::nullopt);
}

// With no spans the window runs from the earliest to the latest start whatever their order, here
// {b, a}, and with no state to report the text reads idle the whole time.
TEST_F(AwayWindowMake, WithoutSpansRunsFromTheFirstToTheLastStart)
{
    const Date a = localDate(2026, 12, 15, 2, 0);
    const Date b = localDate(2026, 12, 15, 4, 30);
    const auto window = make({b, a}, {});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, a);
    EXPECT_EQ(window->end, b);
    EXPECT_EQ(window->text, us("2:00 to 4:30 am · Mac idle the whole time"));
}

// The idle and locked spans touch, so they merge into the window around the 3:00 start. The later
// lock reads as "idle, then locked", and the asleep span inside keeps its own times.
TEST_F(AwayWindowMake, AnAsleepSpanInsideALockedNight)
{
    const QList<MacSpan> spans{
        span(MacState::idle, m_evening, m_evening + 300),
        span(MacState::locked, m_evening + 300, m_morning),
        span(MacState::asleep, localDate(2026, 12, 15, 1, 2), localDate(2026, 12, 15, 5, 40)),
        // Began more than a minute before the window: not told.
        span(MacState::asleep, m_evening - 120, m_evening - 100),
    };
    const auto window = make({localDate(2026, 12, 15, 3, 0)}, spans);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, m_evening);
    EXPECT_EQ(window->end, m_morning);
    // Locked from 5 minutes after the start: idle first, then locked.
    EXPECT_EQ(window->text, us("11:30 pm to 7:10 am · Mac idle, then locked, asleep 1:02 to 5:40 am"));
}

// "Locked the whole time" needs the lock to begin within a minute of the window start and end
// within a minute of its end: +50 s and -30 s qualify, while a lock 120 s late gives "idle, then
// locked".
TEST_F(AwayWindowMake, LockedWithinAMinuteOfBothEndsIsTheWholeTime)
{
    const QList<MacSpan> spans{
        span(MacState::idle, m_evening, m_morning),
        span(MacState::locked, m_evening + 50, m_morning - 30),
    };
    const auto window = make({m_evening + 10}, spans);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->text, us("11:30 pm to 7:10 am · Mac locked the whole time"));

    const QList<MacSpan> lateLock{
        span(MacState::idle, m_evening, m_morning),
        span(MacState::locked, m_evening + 120, m_morning),
    };
    EXPECT_EQ(make({m_evening + 10}, lateLock)->text, us("11:30 pm to 7:10 am · Mac idle, then locked"));

    // A lock before the window began (but not reaching it) is not part of it.
    const QList<MacSpan> earlierLock{
        span(MacState::locked, m_evening - 3600, m_evening - 1800),
        span(MacState::idle, m_evening, m_morning),
    };
    EXPECT_EQ(make({m_evening + 10}, earlierLock)->text, us("11:30 pm to 7:10 am · Mac idle the whole time"));
}

// A 45 s gap merges under the 60 s rule, so both starts share one range and the states are
// described. At a 90 s gap each start has its own range; the window runs from the first range's
// start to the last one's end and, with two ranges, only counts them, leaving out the asleep note.
TEST_F(AwayWindowMake, TwoPeriodsAwayAreCountedWithoutNotes)
{
    const Date gapStart = localDate(2026, 12, 15, 2, 0);
    const QList<MacSpan> close{
        span(MacState::idle, m_evening, gapStart),
        span(MacState::idle, gapStart + 45, m_morning),
    };
    const QList<Date> starts{m_evening + 60, m_morning - 60};
    EXPECT_EQ(make(starts, close)->text, us("11:30 pm to 7:10 am · Mac idle the whole time"));

    const QList<MacSpan> apart{
        span(MacState::idle, m_evening, gapStart),
        span(MacState::locked, gapStart + 90, m_morning),
        span(MacState::asleep, gapStart + 100, gapStart + 200),
    };
    const auto window = make(starts, apart);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, m_evening);
    EXPECT_EQ(window->end, m_morning);
    EXPECT_EQ(window->text, us("11:30 pm to 7:10 am · away 2 times"));

    // Only ranges that hold an incident count.
    EXPECT_EQ(make({m_evening + 60}, apart)->text, us("11:30 pm to 2:00 am · Mac idle the whole time"));
}

// The 12:30 start lies before the only span, so the window begins there and ends where the span
// does. The lock begins half an hour into the window and so reads as "idle, then locked".
TEST_F(AwayWindowMake, StartsOutsideEveryRangeStretchTheWindow)
{
    const QList<MacSpan> spans{span(MacState::locked, localDate(2026, 12, 15, 1, 0), localDate(2026, 12, 15, 2, 0))};
    const Date early = localDate(2026, 12, 15, 0, 30);
    const auto window = make({early, localDate(2026, 12, 15, 1, 30)}, spans);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, early);
    EXPECT_EQ(window->end, localDate(2026, 12, 15, 2, 0));
    EXPECT_EQ(window->text, us("12:30 to 2:00 am · Mac idle, then locked"));
}

// Both running spans end at now, 7:20, so the lock covers the window and the asleep note ends at
// 7:20 too.
TEST_F(AwayWindowMake, AStillRunningSpanEndsNow)
{
    const QList<MacSpan> spans{
        span(MacState::locked, m_evening, std::nullopt),
        span(MacState::asleep, localDate(2026, 12, 15, 6, 0), std::nullopt),
    };
    const auto window = make({m_evening + 600}, spans);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->end, m_now);
    EXPECT_EQ(window->text, us("11:30 pm to 7:20 am · Mac locked the whole time, asleep 6:00 to 7:20 am"));
}

// Now the next morning at 9:00, so the window ended on an earlier day and both ends get weekdays.
// The second window starts at 6:00 am the day before and lasts over 25 hours. German text uses its
// own weekday abbreviations and 24-hour times.
TEST_F(AwayWindowMake, AWindowEndingYesterdayOrLongerThanTwentyHoursNamesItsWeekdays)
{
    const Date later = localDate(2026, 12, 16, 9, 0);
    const auto ended = AwayWindow::make({m_evening}, {span(MacState::idle, m_evening, m_morning)}, later, usCalendar());
    EXPECT_EQ(ended->text, us("Mon 11:30 pm to Tue 7:10 am · Mac idle the whole time"));

    const Date longAgo = localDate(2026, 12, 14, 6, 0);
    const auto longWindow = make({longAgo}, {span(MacState::idle, longAgo, m_morning)});
    EXPECT_EQ(longWindow->text, us("Mon 6:00 am to Tue 7:10 am · Mac idle the whole time"));

    const auto german =
        AwayWindow::make({m_evening}, {span(MacState::locked, m_evening, m_morning)}, later, germanCalendar());
    EXPECT_EQ(german->text, QStringLiteral("Mo 23:30 to Di 07:10 · Mac locked the whole time"));
}

} // namespace
