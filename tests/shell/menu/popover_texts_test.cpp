// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "shell/menu/popover_texts.h"

namespace {

// The start time defaults to 0 for cases where it does not matter.
LiveApp app(const QString &bundleID, const QString &name, std::set<Sensor> sensors, Date since = 0)
{
    return LiveApp{bundleID, name, std::move(sensors), since};
}

const LiveApp Recorder = app(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), {Sensor::mic});
const LiveApp Camera = app(QStringLiteral("org.example.Cam"), QStringLiteral("Cam"), {Sensor::camera});
const LiveApp Both = app(QStringLiteral("org.example.Meet"), QStringLiteral("Meet"), {Sensor::mic, Sensor::camera});
// The bundle "?" marks a use with no known app; it turns into "Something" in the status and into a
// prefix on the duration.
const LiveApp Unknown = app(QStringLiteral("?"), QStringLiteral("Unknown app"), {Sensor::camera});

TEST(PopoverTexts, LiveCountCountsTheLiveApps)
{
    EXPECT_EQ(liveCountText({}), QStringLiteral("All quiet right now"));
    // A single app takes the singular form, and every larger count takes the plural.
    EXPECT_EQ(liveCountText({Recorder}), QStringLiteral("1 app tapping right now"));
    EXPECT_EQ(liveCountText({Recorder, Camera}), QStringLiteral("2 apps tapping right now"));
    EXPECT_EQ(liveCountText({Recorder, Camera, Both}), QStringLiteral("3 apps tapping right now"));
}

// With nothing live, the status reflects the day: any mic or camera use, even a camera count of 1
// alone, reads as "Eyes still on", and only network counts still read as zero snoops. With things
// live, one app is named with its sensors, and several apps on a single sensor collapse to that
// sensor.
TEST(PopoverTexts, StatusSaysWhoHoldsWhatOrHowTheDayWent)
{
    const struct
    {
        QList<LiveApp> live;
        SensorCounts counts;
        const char *expected;
    } cases[] = {
        {{}, {}, "Zero snoops today. Nice."},
        {{}, {{Sensor::mic, 3}, {Sensor::camera, 0}}, "No mic, no camera. Eyes still on."},
        {{}, {{Sensor::camera, 1}}, "No mic, no camera. Eyes still on."},
        // The network plays no part.
        {{}, {{Sensor::network, 12}}, "Zero snoops today. Nice."},
        {{Recorder}, {}, "Recorder's got your mic. Eyes on."},
        {{Both}, {}, "Meet's got your mic and camera. Eyes on."},
        {{Camera}, {{Sensor::mic, 4}}, "Cam's got your camera. Eyes on."},
        {{Unknown}, {}, "Something's got your camera. Eyes on."},
        {{Recorder, Camera}, {}, "Mic and camera both live. Eyes on."},
        {{Recorder, Recorder}, {}, "Mic's live. Eyes on."},
        {{Camera, Unknown}, {}, "Camera's live. Eyes on."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(statusText(c.live, c.counts), QString::fromUtf8(c.expected));
    }
}

// Elapsed seconds floor to whole minutes: 59 seconds is "Just started", 3599 seconds is 59
// minutes, 3600 seconds is 1 hour 0 minutes, and 7500 seconds is 2 hours 5 minutes. A negative
// time reads as "Just started".
TEST(PopoverTexts, DurationCountsWholeMinutesAndNeverBackwards)
{
    const Date since = 1'000'000;
    const struct
    {
        double seconds;
        const char *bundleID;
        const char *expected;
    } cases[] = {
        {0, "a.b", "Just started"},
        {59, "a.b", "Just started"},
        {60, "a.b", "1 min and counting"},
        {59 * 60 + 59, "a.b", "59 min and counting"},
        {60 * 60, "a.b", "1 hr 0 min and counting"},
        {125 * 60, "a.b", "2 hr 5 min and counting"},
        // The clock was set back: no negative count.
        {-600, "a.b", "Just started"},
        {0, "?", "macOS didn't say who · Just started"},
        {12 * 60 + 30, "?", "macOS didn't say who · 12 min and counting"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const LiveApp live = app(QString::fromLatin1(c.bundleID), QStringLiteral("App"), {Sensor::mic}, since);
        EXPECT_EQ(liveDurationText(live, since + c.seconds), QString::fromUtf8(c.expected));
    }
}

// Whatever the set holds, the result follows mic, then camera, then network.
TEST(PopoverTexts, SensorsComeInTheFixedOrder)
{
    EXPECT_EQ(sensorsInOrder(app(QStringLiteral("a"), QStringLiteral("a"), {Sensor::camera, Sensor::mic})),
              (QList<Sensor>{Sensor::mic, Sensor::camera}));
    EXPECT_EQ(sensorsInOrder(app(QStringLiteral("a"), QStringLiteral("a"), {Sensor::network, Sensor::camera})),
              (QList<Sensor>{Sensor::camera, Sensor::network}));
    EXPECT_EQ(sensorsInOrder(Recorder), QList<Sensor>{Sensor::mic});
}

// The tiles come in mic, camera, network order, and a sensor missing from the counts shows 0. When
// the network is unwatched, its count of 9 becomes a dash with a hint, while the other tiles still
// count.
TEST(PopoverTexts, TilesShowTodaysCountsAndADashWhileTheNetworkIsUnwatched)
{
    const SensorCounts counts{{Sensor::mic, 3}, {Sensor::network, 9}};
    EXPECT_EQ(todayTiles(counts, true),
              (QList<TodayTile>{{QStringLiteral("3"), QStringLiteral("used the mic"), {}},
                                {QStringLiteral("0"), QStringLiteral("used the cam"), {}},
                                {QStringLiteral("9"), QStringLiteral("went online"), {}}}));
    EXPECT_EQ(todayTiles(counts, false).at(2),
              (TodayTile{QStringLiteral("–"), QStringLiteral("went online"), QStringLiteral("Network watch is off")}));
    EXPECT_EQ(todayTiles({}, true).at(2).value, QStringLiteral("0"));
    EXPECT_EQ(todayTiles({}, false).at(0).value, QStringLiteral("0"));
}

} // namespace
