// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/text.h"

#include "core/test_calendars.h"
#include "shell/menu/hush.h"

namespace {

TEST(Hush, HushedStrictlyBeforeTheStoredMoment)
{
    const Date now = localDate(2026, 12, 15, 14, 0, 30);
    // A stored moment of 0 means not hushed.
    EXPECT_FALSE(Hush::isHushed(0, now));
    EXPECT_FALSE(Hush::isHushed(now - 1, now));
    EXPECT_FALSE(Hush::isHushed(now, now));
    // The hush holds only while the stored moment is strictly after now, so half a second ahead
    // still counts.
    EXPECT_TRUE(Hush::isHushed(now + 0.5, now));
}

TEST(Hush, APressStartsAnHourOrEndsTheHush)
{
    const Date now = localDate(2026, 12, 15, 14, 0, 30);
    // Starting a hush stores now plus exactly one hour, and ending one stores 0.
    EXPECT_EQ(Hush::toggled(false, now), localDate(2026, 12, 15, 15, 0, 30));
    EXPECT_EQ(Hush::toggled(true, now), 0);
}

TEST(Hush, TitlesAndHints)
{
    const Date until = localDate(2026, 12, 15, 15, 0, 30);
    EXPECT_EQ(Hush::title(true, until, usCalendar()), QStringLiteral("Hushed till 3:00") + Nbsp + QStringLiteral("pm"));
    EXPECT_EQ(Hush::title(true, until, germanCalendar()), QStringLiteral("Hushed till 15:00"));
    EXPECT_EQ(Hush::title(false, until, usCalendar()), QStringLiteral("Hush for 1 hour"));
    // A hush set far ahead names its day; one within a day does not.
    EXPECT_EQ(Hush::title(true, until, usCalendar(), until - 3600), Hush::title(true, until, usCalendar()));
    EXPECT_EQ(Hush::title(true, until + 400 * 86400.0, usCalendar(), until),
              QStringLiteral("Hushed till ") + dayText(until + 400 * 86400.0, usCalendar()) + QStringLiteral(", ")
                  + timeText(until + 400 * 86400.0, false, usCalendar()));
    // Under Arabic the day and the time stay whole, in the English order.
    const Calendar ar = arabicCalendar();
    EXPECT_EQ(Hush::title(true, until, ar), QStringLiteral("Hushed till ") + isolate(timeText(until, false, ar)));
    EXPECT_EQ(Hush::title(true, until + 400 * 86400.0, ar, until),
              QStringLiteral("Hushed till ") + isolate(dayText(until + 400 * 86400.0, ar)) + QStringLiteral(", ")
                  + isolate(timeText(until + 400 * 86400.0, false, ar)));
    EXPECT_EQ(Hush::hint(true), QStringLiteral("Turns notifications back on"));
    EXPECT_EQ(Hush::hint(false), QStringLiteral("Mutes notifications for an hour. Logging carries on."));
}

TEST(Hush, TheNextMinuteBeginsOnTheMinute)
{
    const Date minute = localDate(2026, 12, 15, 14, 0);
    // Exactly on the minute waits a full 60000 ms, not 0.
    EXPECT_EQ(Hush::msToNextMinute(minute), 60000);
    EXPECT_EQ(Hush::msToNextMinute(minute + 30), 30000);
    // 0.5 ms left rounds up to 1, so the wait is never zero.
    EXPECT_EQ(Hush::msToNextMinute(minute + 59.9995), 1);
    // A NaN moment falls back to a full minute.
    EXPECT_EQ(Hush::msToNextMinute(std::numeric_limits<double>::quiet_NaN()), 60000);
}

} // namespace
