// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/timeline_fixtures.h"
#include "timeline/window/event_row_texts.h"

TEST(EventRowTexts, DetailLine)
{
    const Date now = localDate(2026, 3, 10, 14, 30);
    TimelineRow openIdle = sensorRow("us.zoom.xos", now - 180, std::nullopt);
    openIdle.context = MacContext::idle;
    TimelineRow lockedClosed = sensorRow("us.zoom.xos", now - 3600, now - 3600 + 12 * 60);
    lockedClosed.context = MacContext::locked;
    TimelineRow unnamed = sensorRow("?", now - 3600, now - 3600 + 12 * 60, false, Sensor::camera);
    const NetHour hour = netHour("?", localDate(2026, 3, 10, 13, 0), 0, 120'000'000, 1, "example.com");
    TimelineRow net{hour.bundleID, hour.name, {Sensor::network}, hour.hour, std::nullopt, MacContext::idle, false,
                    hour,          {}};

    struct Case
    {
        const char *what;
        TimelineRow row;
        const char *expected;
    };
    for (const Case &c : {
             Case{"open and idle", openIdle, "3 min, live, nobody home"},
             Case{"closed while locked", lockedClosed, "12 min, Mac locked"},
             Case{"unnamed app", unnamed, "12 min · macOS didn't say who"},
             Case{"network row, open and unnamed", net, "120 MB up to example.com · macOS didn't say who"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detailLine(c.row, now, usCalendar()), QString::fromUtf8(c.expected));
    }
    // An open row grows with the clock.
    EXPECT_EQ(detailLine(openIdle, now + 120, usCalendar()), QStringLiteral("5 min, live, nobody home"));
}

TEST(EventRowTexts, SensorTagsInFixedOrder)
{
    TimelineRow row = sensorRow("a", 0, 10, false, Sensor::camera);
    row.sensors = {Sensor::camera, Sensor::mic};
    EXPECT_EQ(sensorTags(row), (QStringList{"mic", "camera"}));
    row.sensors = {Sensor::network};
    EXPECT_EQ(sensorTags(row), (QStringList{"network"}));
}

TEST(EventRowTexts, NamesUnder25GraphemesComeFirst)
{
    EXPECT_TRUE(nameComesFirst(QString(24, QLatin1Char('a'))));
    EXPECT_FALSE(nameComesFirst(QString(25, QLatin1Char('a'))));
    // A letter with a combining accent is one character to the reader.
    EXPECT_TRUE(nameComesFirst(QString(24, QLatin1Char('x')).replace(0, 1, QStringLiteral("e\u0301"))));
    // A flag is two code points and four UTF-16 units, yet one character.
    EXPECT_TRUE(nameComesFirst(QString(23, QLatin1Char('x')) + QStringLiteral("\U0001F1EB\U0001F1EE")));
}

TEST(EventRowTexts, NameLineWidths)
{
    struct Case
    {
        double available;
        double name;
        double detail;
        bool nameFirst;
        double expected;
    };
    for (const Case &c : {
             Case{400, 100, 200, true, 100}, // both fit
             Case{250, 100, 200, true, 100}, // short name stays whole, the detail is cut
             Case{80, 100, 200, true, 80}, // not even the name fits
             Case{400, 100, 200, false, 100}, // long name, both fit
             Case{250, 100, 200, false, 50}, // long name is cut before the detail
             Case{150, 100, 200, false, 0}, // the detail takes everything
             Case{-5, 100, 200, true, 0},
         }) {
        EXPECT_EQ(nameLineNameWidth(c.available, c.name, c.detail, c.nameFirst), c.expected)
            << c.available << " " << c.nameFirst;
    }
}
