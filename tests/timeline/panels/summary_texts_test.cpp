// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/text/text.h"
#include "timeline/model/timeline_texts.h"
#include "timeline/panels/summary_texts.h"
#include "timeline/timeline_fixtures.h"

TEST(SummaryTexts, CountLine)
{
    // Zero events give a fixed sentence. Otherwise events and apps are pluralised separately: "1
    // event from 1 app", "5 events from 2 apps".
    EXPECT_EQ(summaryCountLine(0, 0), QStringLiteral("Nothing on the list"));
    EXPECT_EQ(summaryCountLine(1, 1), QStringLiteral("1 event from 1 app"));
    EXPECT_EQ(summaryCountLine(5, 2), QStringLiteral("5 events from 2 apps"));
}

TEST(SummaryTexts, Tiles)
{
    TimelineSummary none;
    TimelineSummary some;
    // some has 600 seconds of mic, 30 of camera, 2.5 MB on the network and 2 Busted events.
    some.seconds = {{Sensor::mic, 600}, {Sensor::camera, 30}};
    some.counts = {{Sensor::mic, 1}, {Sensor::camera, 2}, {Sensor::network, 1}};
    some.netBytes = 2'500'000;
    some.busted = 2;
    TimelineSummary zeroBytes;
    zeroBytes.counts = {{Sensor::network, 2}};

    using Tiles = std::array<SummaryTile, 4>;
    struct Case
    {
        const char *what;
        TimelineSummary summary;
        bool netOff;
        Tiles expected;
    };
    // Durations read in minutes, or in seconds under a minute: 600 reads "10 min", 30 reads "30
    // sec". The network tile reads an en dash and "network watch off" only with netOff and no
    // network rows; network rows override netOff. The Busted tile is orange for 2 and not for 0.
    for (const Case &c : {
             Case{"nothing", none, false,
                  Tiles{SummaryTile{"0 min", "mic, 0 times"},
                        {"0 min", "camera, 0 times"},
                        {"0 MB", "network, 0 hours"},
                        {"0", "Busted"}}},
             Case{"nothing, watch off", none, true,
                  Tiles{SummaryTile{"0 min", "mic, 0 times"},
                        {"0 min", "camera, 0 times"},
                        {"–", "network watch off"},
                        {"0", "Busted"}}},
             Case{"some, watch off but network rows", some, true,
                  Tiles{SummaryTile{"10 min", "mic, 1 time"},
                        {"30 sec", "camera, 2 times"},
                        {"2.5 MB", "network, 1 hour"},
                        {"2", "Busted", true}}},
             Case{"network rows of no bytes", zeroBytes, false,
                  Tiles{SummaryTile{"0 min", "mic, 0 times"},
                        {"0 min", "camera, 0 times"},
                        {"0 MB", "network, 2 hours"},
                        {"0", "Busted"}}},
         }) {
        SCOPED_TRACE(c.what);
        const Tiles tiles = summaryTiles(c.summary, c.netOff, usCalendar());
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].value, c.expected[i].value) << i;
            EXPECT_EQ(tiles[i].caption, c.expected[i].caption) << i;
            EXPECT_EQ(tiles[i].orange, c.expected[i].orange) << i;
        }
    }
}

TEST(SummaryTexts, ScaleAndBarHeights)
{
    std::array<HourCount, HoursPerDay> hours{};
    // An all-empty day still gets a scale of 1.
    EXPECT_EQ(chartScale(hours), 1);
    hours[9] = {1, false};
    hours[10] = {1, true};
    EXPECT_EQ(chartScale(hours), 1);
    // The tallest hour draws 48 high. At scale 4, a count of 1 draws 21, not 48 / 4 = 12, and an
    // empty hour draws 0. Flagged hours do not raise the scale: hours[10], flagged, leaves it at
    // 1.
    EXPECT_EQ(barHeight(hours[9], chartScale(hours)), 48);
    hours[11] = {4, false};
    EXPECT_EQ(chartScale(hours), 4);
    EXPECT_EQ(barHeight(hours[9], 4), 21);
    EXPECT_EQ(barHeight(hours[11], 4), 48);
    EXPECT_EQ(barHeight(hours[0], 4), 0);
}

TEST(SummaryTexts, ChartValueNamesTheCalendarsHoursOnADstDay)
{
    // 8 March 2026: New York skips from 2 am to 3 am.
    const Date now = localDate(2026, 3, 8, 20, 0);
    std::array<HourCount, HoursPerDay> hours{};
    hours[1] = {2, false};
    hours[6] = {1, false};
    hours[15] = {3, true};
    // Indexes are the calendar's hours of the day, not hours elapsed since midnight: after the
    // skipped 2 am, index 6 still reads 6 am and index 15 reads 3 pm. Only hours with counts are
    // listed, joined by ", ", with a no-break space before am or pm.
    EXPECT_EQ(chartValue(hours, now, usCalendar()), QStringLiteral("1%1am: 2, 6%1am: 1, 3%1pm: 3").arg(Nbsp));
}

TEST(SummaryTexts, ActivityLine)
{
    struct Case
    {
        AppActivity activity;
        const char *expected;
    };
    for (const Case &c : {
             // A duration of a minute or more is added to the count, even when there are bytes
             // (720 seconds with 5 MB). Under a minute, the bytes are added instead. With neither,
             // only the count shows.
             Case{{"a", "A", 1, 30, 0}, "1 event"},
             Case{{"a", "A", 3, 720, 5'000'000}, "3 events · 12 min"},
             Case{{"a", "A", 2, 59, 4'500'000}, "2 events · 4.5 MB"},
         })
        EXPECT_EQ(activityLine(c.activity, usCalendar()), QString::fromUtf8(c.expected));
}

TEST(SummaryTexts, BustedAndZeroSnoopsSentences)
{
    // One name takes "has" and two names joined by "and" take "have". The lead and the tail are
    // separate pieces, so the tail begins with a space.
    EXPECT_EQ(bustedSentenceLead(2), QStringLiteral("Busted: 2."));
    EXPECT_EQ(bustedSentenceTail({QStringLiteral("Zoom")}), QStringLiteral(" Zoom has some explaining to do."));
    EXPECT_EQ(bustedSentenceTail({QStringLiteral("Zoom"), QStringLiteral("Slack")}),
              QStringLiteral(" Zoom and Slack have some explaining to do."));
    EXPECT_EQ(zeroSnoopsTail(QStringLiteral("in the past 7 days")),
              QStringLiteral(" Nothing here got Busted in the past 7 days. Nice."));
}

TEST(SummaryTexts, UnderArabicTheActivityLineKeepsItsEnglishOrder)
{
    const Calendar ar = arabicCalendar();
    AppActivity talk{QStringLiteral("org.example.Talk"), QStringLiteral("Talk"), 3, 5400, 0};
    AppActivity backup{QStringLiteral("org.example.Backup"), QStringLiteral("Backup"), 1, 0, 3'500'000'000};
    // Under the Arabic calendar, the duration and byte texts are localised but wrapped by isolate,
    // so the whole line keeps its English left-to-right order. Backup has 0 seconds, so its line
    // falls back to bytes.
    EXPECT_EQ(activityLine(talk, ar), QStringLiteral("3 events · ") + isolate(shortDurationText(5400, ar)));
    EXPECT_EQ(activityLine(backup, ar), QStringLiteral("1 event · ") + isolate(bytesText(3'500'000'000, ar)));
    EXPECT_FALSE(activityLine(talk, ar).isRightToLeft());
}
