// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/model/timeline_summary.h"
#include "timeline_fixtures.h"

namespace {

// 10:00 on 15 December in the test zone, used as now or as a start.
const Date Ten = localDate(2026, 12, 15, 10, 0);

// Even with no rows, every hour slot is present and equal to a default HourCount.
TEST(TimelineSummary, NoRowsGiveZeros)
{
    const TimelineSummary summary = TimelineSummary::build({}, Ten, usCalendar());
    EXPECT_TRUE(summary.seconds.isEmpty());
    EXPECT_TRUE(summary.counts.isEmpty());
    EXPECT_EQ(summary.netBytes, 0);
    EXPECT_EQ(summary.busted, 0);
    EXPECT_TRUE(summary.bustedNames.isEmpty());
    for (const HourCount &hour : summary.byHour)
        EXPECT_EQ(hour, HourCount{});
    EXPECT_EQ(summary.apps, 0);
    EXPECT_TRUE(summary.top.isEmpty());
}

TEST(TimelineSummary, SensorSecondsCountEventsAndAppSecondsCountRowSpans)
{
    // Now is 1000 s after Ten, so the live mic event started 100 s before it.
    const Date now = Ten + 1000;
    // Mic 10 s, a 4 s gap, camera 6 s: one row of 20 s.
    const QList<TimelineRow> sessionRows = buildSessionRows(
        {
            event("app", Sensor::mic, Ten, Ten + 10),
            event("app", Sensor::camera, Ten + 14, Ten + 20),
            event("live", Sensor::mic, Ten + 900, std::nullopt),
        },
        SessionGapSeconds);
    QList<TimelineRow> rows = sessionRows;
    rows += buildNetRows({netHour("app", Ten, 3'000'000, 2'000'000), netHour("net", Ten, 1'000'000, 0)},
                         {event("app", Sensor::network, Ten + 5, Ten + 50)}, now);

    const TimelineSummary summary = TimelineSummary::build(rows, now, usCalendar());
    // Seconds come from events: app mic 10 plus live mic 100, and camera 6. The 45 s network event
    // adds no seconds.
    EXPECT_EQ(summary.seconds, (QMap<Sensor, double>{{Sensor::mic, 10 + 100}, {Sensor::camera, 6}}));
    // Counts follow rows, not events. Mic appears in the app and live rows, and network in two net
    // rows though only one network event exists.
    EXPECT_EQ(summary.counts, (QMap<Sensor, int>{{Sensor::mic, 2}, {Sensor::camera, 1}, {Sensor::network, 2}}));
    // Bytes in and out of both hours: 3 + 2 + 1 = 6 MB.
    EXPECT_EQ(summary.netBytes, 6'000'000);
    EXPECT_EQ(summary.apps, 3);
    // All four rows start in the ten o'clock hour.
    EXPECT_EQ(summary.byHour[10].rows, 4);
    ASSERT_EQ(summary.top.size(), 3);
    // The app has two rows, a sensor row and a net row. Its 20 s is the sensor row's span, gap
    // included, and its bytes are its hour's 5 MB; the net row adds no seconds.
    EXPECT_EQ(summary.top[0], (AppActivity{QStringLiteral("app"), QStringLiteral("Name of app"), 2, 20, 5'000'000}));
    EXPECT_EQ(summary.top[1], (AppActivity{QStringLiteral("live"), QStringLiteral("Name of live"), 1, 100, 0}));
    EXPECT_EQ(summary.top[2], (AppActivity{QStringLiteral("net"), QStringLiteral("Name of net"), 1, 0, 1'000'000}));

    // Rows and events still going grow with now.
    const TimelineSummary later = TimelineSummary::build(rows, now + 50, usCalendar());
    // Moving now by 50 s grows only what is still going: live goes from 100 to 150 s.
    EXPECT_EQ(later.seconds[Sensor::mic], 10 + 150);
    EXPECT_EQ(later.top[1].seconds, 150);
}

// Busted counts flagged rows and busted net hours. first, sameName and upload make 3, and the name
// shared by first and sameName is listed once.
TEST(TimelineSummary, BustedRowsCountOnceByNameAndMarkTheirHour)
{
    const Date lateEvening = localDate(2026, 12, 15, 23, 30);
    TimelineRow first = sensorRow("a", lateEvening, lateEvening + 10, true);
    TimelineRow quiet = sensorRow("b", lateEvening + 60, lateEvening + 70);
    TimelineRow sameName = sensorRow("c", localDate(2026, 12, 15, 1, 0), localDate(2026, 12, 15, 1, 1), true);
    sameName.name = first.name;
    const Date two = localDate(2026, 12, 15, 2, 0);
    // The hour is busted at 02:05, so the row starts then and lands in hour 2.
    const TimelineRow upload = buildNetRows({netHour("d", two, 0, 200'000'000, 1, "", two + 300)}, {}, Ten).first();

    const TimelineSummary summary = TimelineSummary::build({quiet, first, sameName, upload}, Ten, usCalendar());
    EXPECT_EQ(summary.busted, 3);
    EXPECT_EQ(summary.bustedNames, (QStringList{QStringLiteral("Name of a"), QStringLiteral("Name of d")}));
    // Hour 23 holds quiet and first; one flagged row is enough to mark the hour.
    EXPECT_EQ(summary.byHour[23], (HourCount{2, true}));
    EXPECT_EQ(summary.byHour[1], (HourCount{1, true}));
    EXPECT_EQ(summary.byHour[2], (HourCount{1, true}));
    // Ten is only now here; no row starts at 10, so that slot stays default.
    EXPECT_EQ(summary.byHour[10], HourCount{});

    // Hours are the calendar's: in UTC, 23:30 in New York is 04:30.
    const TimelineSummary utc =
        TimelineSummary::build({first}, Ten, Calendar{QStringLiteral("UTC"), QStringLiteral("en_US")});
    EXPECT_EQ(utc.byHour[4], (HourCount{1, true}));
}

TEST(TimelineSummary, HourOfARowFollowsTheWallClockAcrossDaylightSaving)
{
    // After the fall-back change 06:30 is 7.5 hours past midnight.
    const Date fallBackMorning = localDate(2026, 11, 1, 6, 30);
    // Counting seconds from midnight would put this row in hour 7.
    const TimelineSummary summary =
        TimelineSummary::build({sensorRow("a", fallBackMorning, fallBackMorning + 1)}, fallBackMorning, usCalendar());
    EXPECT_EQ(summary.byHour[6].rows, 1);
}

// The name serves as both bundle ID and display name, so summary.top can be read back by name.
AppActivity activity(const char *name, int rows, double seconds, qint64 bytes)
{
    return {QString::fromUtf8(name), QString::fromUtf8(name), rows, seconds, bytes};
}

// Rows that give each app the figures of an activity: its mic-camera rows
// carry the seconds, a network row the bytes.
QList<TimelineRow> rowsFor(const AppActivity &app, Date start)
{
    QList<TimelineRow> rows;
    const QByteArray bundle = app.bundleID.toUtf8();
    for (int i = 0; i < app.rows; ++i) {
        TimelineRow row;
        // The first row carries the bytes as bytes in of a closed hour starting at start. The last
        // sensor row carries all the seconds, and any rows between are zero-length.
        if (i == 0 && app.bytes > 0) {
            row = buildNetRows({netHour(bundle.constData(), start, app.bytes, 0)}, {}, start + 3600).first();
        } else {
            const double seconds = i == app.rows - 1 ? app.seconds : 0;
            row = sensorRow(bundle.constData(), start, start + seconds);
        }
        // Overriding the Name of prefix lets the test compare top against the activity names.
        row.name = app.name;
        rows.append(row);
    }
    return rows;
}

struct TopCase
{
    const char *name;
    QList<AppActivity> apps;
    QStringList top;
};

// Top keeps at most three apps: most rows first, then more seconds, then more bytes. Full ties
// fall to natural name order, which puts App 1, app 2, App 10 by number value regardless of case.
TEST(TimelineSummary, TopAppsByRowsSecondsBytesThenName)
{
    const TopCase cases[] = {
        {"three apps, all of them",
         {activity("A", 1, 5, 0), activity("B", 3, 0, 0), activity("C", 2, 0, 0)},
         {"B", "C", "A"}},
        {"four apps show three",
         {activity("A", 1, 0, 0), activity("B", 2, 0, 0), activity("C", 3, 0, 0), activity("D", 4, 0, 0)},
         {"D", "C", "B"}},
        {"five apps show three",
         {activity("E", 1, 0, 0), activity("A", 5, 0, 0), activity("B", 2, 0, 0), activity("C", 3, 0, 0),
          activity("D", 4, 0, 0)},
         {"A", "D", "C"}},
        {"equal rows: more seconds first", {activity("A", 2, 10, 0), activity("B", 2, 20, 0)}, {"B", "A"}},
        {"equal rows and seconds: more bytes first",
         {activity("A", 2, 10, 1'000'000), activity("B", 2, 10, 2'000'000)},
         {"B", "A"}},
        {"all equal: names, numbers by value",
         {activity("App 10", 1, 10, 0), activity("app 2", 1, 10, 0), activity("App 1", 1, 10, 0)},
         {"App 1", "app 2", "App 10"}},
    };
    const Date start = localDate(2026, 12, 15, 9, 0);
    for (const TopCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TimelineRow> rows;
        for (const AppActivity &app : c.apps)
            rows += rowsFor(app, start);
        // Every row starts at 09:00 and ends before Ten, so nothing is still going and seconds
        // stay as given.
        const TimelineSummary summary = TimelineSummary::build(rows, Ten, usCalendar());
        // apps counts distinct apps even when only three are shown in top.
        EXPECT_EQ(summary.apps, c.apps.size());
        QStringList top;
        for (const AppActivity &app : summary.top)
            top.append(app.name);
        EXPECT_EQ(top, c.top);
    }
}

} // namespace
