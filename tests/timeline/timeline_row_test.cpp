// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "timeline/model/app_list.h"
#include "timeline/model/timeline_row.h"
#include "timeline_fixtures.h"

namespace {

// A fixed 10:00 on 15 December in the test zone; the cases below add seconds to it.
const Date Ten = localDate(2026, 12, 15, 10, 0);

TEST(TimelineRows, EmptyInputGivesNothing)
{
    EXPECT_TRUE(buildSessionRows({}, SessionGapSeconds).isEmpty());
    // Events alone make no network rows; a row needs a NetHour.
    EXPECT_TRUE(buildNetRows({}, {event("a", Sensor::network, Ten, Ten + 1)}, Ten).isEmpty());
    EXPECT_TRUE(groupRowsByApp({}).isEmpty());
    EXPECT_TRUE(appList({}).isEmpty());
}

// A second event of the same app, the number of rows expected, and the expected end of the row
// holding the first event.
struct GapCase
{
    const char *name;
    Date secondStart;
    std::optional<Date> secondEnd;
    int rows;
    std::optional<Date> firstRowEnd;
};

// The cases show a start exactly SessionGapSeconds after the previous end still joining the row,
// while one 1 ms later opens a new row. Joining extends the end to the later of the two ends, or
// leaves it open when the joined event is still going.
TEST(TimelineRows, AnEventJoinsTheRowUpToTheGapAfterItsEnd)
{
    // The first event runs from 10:00:00 to 10:01:00.
    const Date end = Ten + 60;
    const GapCase cases[] = {
        {"exactly the gap", end + 5.0, end + 30, 1, end + 30},
        {"a millisecond beyond", end + 5.001, end + 30, 2, end},
        {"overlapping", Ten + 30, end + 10, 1, end + 10},
        {"wholly inside", Ten + 10, Ten + 20, 1, end},
        {"same start, shorter", Ten, Ten + 1, 1, end},
        {"joining and still going", end + 2, std::nullopt, 1, std::nullopt},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TimelineRow> rows = buildSessionRows(
            {event("app", Sensor::mic, Ten, end), event("app", Sensor::mic, c.secondStart, c.secondEnd)},
            SessionGapSeconds);
        ASSERT_EQ(rows.size(), c.rows);
        // Newest first: the row with the first event is the last.
        const TimelineRow &first = rows.last();
        EXPECT_EQ(first.start, Ten);
        EXPECT_EQ(first.end, c.firstRowEnd);
        // Trace: one row holds both events (3 - 1 = 2), and with two rows the first holds one (3 -
        // 2 = 1).
        EXPECT_EQ(first.sessions.size(), 3 - c.rows);
    }
}

// An open event absorbs every later event of its app, even two hours and a day later, far beyond
// the gap. Another app's event in between still gets its own row.
TEST(TimelineRows, ARowStillGoingTakesEveryLaterEventOfItsApp)
{
    const QList<TimelineRow> rows = buildSessionRows(
        {
            event("app", Sensor::camera, Ten + 7200, Ten + 7300),
            event("app", Sensor::mic, Ten, std::nullopt),
            event("other", Sensor::mic, Ten + 100, Ten + 200),
            event("app", Sensor::mic, Ten + 86400, Ten + 86401),
        },
        SessionGapSeconds);
    ASSERT_EQ(rows.size(), 2);
    // The other app's row starts at Ten + 100, later than the open row at Ten, so newest first
    // puts it first.
    EXPECT_EQ(rows[0].bundleID, QStringLiteral("other"));
    const TimelineRow &app = rows[1];
    EXPECT_EQ(app.end, std::nullopt);
    EXPECT_EQ(app.sensors, (std::set<Sensor>{Sensor::mic, Sensor::camera}));
    ASSERT_EQ(app.sessions.size(), 3);
    // Sorted by start, whatever the input order.
    EXPECT_EQ(app.sessions[0].start, Ten);
    EXPECT_EQ(app.sessions[1].start, Ten + 7200);
    EXPECT_EQ(app.sessions[2].start, Ten + 86400);
}

// The row takes its context from the first event (idle), though a later one is locked. It is
// flagged because one event has a reason, and it ends with the last event.
TEST(TimelineRows, ChainedEventsShareTheFirstEventsContextAndAnyFlag)
{
    const QList<TimelineRow> rows = buildSessionRows(
        {
            event("app", Sensor::mic, Ten, Ten + 10, {}, MacContext::idle),
            event("app", Sensor::camera, Ten + 12, Ten + 20, {}, MacContext::active),
            event("app", Sensor::mic, Ten + 21, Ten + 25, {FlagReason::oddHour}, MacContext::locked),
        },
        SessionGapSeconds);
    ASSERT_EQ(rows.size(), 1);
    const TimelineRow &row = rows.first();
    EXPECT_EQ(row.bundleID, QStringLiteral("app"));
    EXPECT_EQ(row.name, QStringLiteral("Name of app"));
    EXPECT_EQ(row.sensors, (std::set<Sensor>{Sensor::mic, Sensor::camera}));
    EXPECT_EQ(row.context, MacContext::idle);
    EXPECT_TRUE(row.flagged);
    EXPECT_EQ(row.start, Ten);
    EXPECT_EQ(row.end, Ten + 25);
    EXPECT_EQ(row.net, std::nullopt);
    EXPECT_EQ(row.sessions.size(), 3);

    // With no reasons on any event the row is not flagged.
    const QList<TimelineRow> quiet = buildSessionRows({event("app", Sensor::mic, Ten, Ten + 10)}, SessionGapSeconds);
    EXPECT_FALSE(quiet.first().flagged);
}

// The two a events are 200 s apart, beyond the gap, so they make two rows. b and c share a start
// and stay in input order.
TEST(TimelineRows, SessionRowsComeNewestFirstAndKeepTheirOrderOnEqualStarts)
{
    const QList<TimelineRow> rows = buildSessionRows(
        {
            event("a", Sensor::mic, Ten, Ten + 1),
            event("b", Sensor::mic, Ten + 100, Ten + 101),
            event("a", Sensor::mic, Ten + 200, Ten + 201),
            event("c", Sensor::camera, Ten + 100, Ten + 150),
        },
        SessionGapSeconds);
    QStringList order;
    for (const TimelineRow &row : rows)
        order.append(row.bundleID + u'@' + QString::number(row.start - Ten));
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("a@200"), QStringLiteral("b@100"), QStringLiteral("c@100"),
                           QStringLiteral("a@0")}));
}

// A net row covers one clock hour of its app. Its start is the bustedAt time when the hour is
// busted, otherwise the hour itself. Its end is the hour's end once now reaches it.
TEST(TimelineRows, NetRowsCoverOneClockHour)
{
    const Date hour = Ten;
    const Date busted = hour + 20 * 60;
    const QList<EventRecord> events{
        event("app", Sensor::network, hour, hour + 60),
        event("other", Sensor::network, hour + 10, hour + 60),
        event("app", Sensor::network, busted, busted + 60, {FlagReason::bigUpload}),
        event("app", Sensor::network, hour + 3600, hour + 3700),
        event("app", Sensor::network, hour - 1, hour + 60),
    };
    const QList<NetHour> hours{
        netHour("app", hour, 5, 200'000'000, 3, "upload.example", busted),
        netHour("quiet", hour, 2'000'000, 0),
    };
    // Now is exactly the hour's end, so both hours count as closed.
    const QList<TimelineRow> closed = buildNetRows(hours, events, hour + 3600);
    ASSERT_EQ(closed.size(), 2);
    const TimelineRow &app = closed[0];
    EXPECT_EQ(app.bundleID, QStringLiteral("app"));
    EXPECT_EQ(app.name, QStringLiteral("Name of app"));
    EXPECT_EQ(app.sensors, std::set<Sensor>{Sensor::network});
    // The busted hour starts its row at 10:20, which also puts it ahead of the quiet row in
    // newest-first order.
    EXPECT_EQ(app.start, busted);
    EXPECT_EQ(app.end, hour + 3600);
    EXPECT_EQ(app.context, MacContext::active);
    EXPECT_TRUE(app.flagged);
    EXPECT_EQ(app.net, hours[0]);
    // From the hour's start, up to but not including its end, of this app only.
    EXPECT_EQ(app.sessions, (QList<EventRecord>{events[0], events[2]}));

    const TimelineRow &quiet = closed[1];
    EXPECT_EQ(quiet.start, hour);
    EXPECT_FALSE(quiet.flagged);
    EXPECT_TRUE(quiet.sessions.isEmpty());

    // One second before the hour ends, the hour is still going.
    EXPECT_EQ(buildNetRows(hours, events, hour + 3599).first().end, std::nullopt);
}

// Busted follows bustedAt alone: zero bytes with a busted time counts, and 200 MB up without one
// does not.
TEST(TimelineRows, NetHourIsBustedWithABustedUpload)
{
    EXPECT_TRUE(isBusted(netHour("app", Ten, 0, 0, 1, "", Ten + 1)));
    EXPECT_FALSE(isBusted(netHour("app", Ten, 0, 200'000'000)));
}

// The id joins bundle ID, @ and the start in fixed notation. A whole number still gets .0, and
// exponents are never used, as 1e22 shows.
TEST(TimelineRows, IdNamesTheAppTheStartAndTheKind)
{
    TimelineRow row = sensorRow("com.example.app", 42, 50);
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@42.0"));
    row.start = 42.25;
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@42.25"));
    // Fixed notation, the shortest that reads back to the same double.
    row.start = 1'800'000'000;
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@1800000000.0"));
    row.start = 1'800'000'000.1;
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@1800000000.1"));
    row.start = 1e22;
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@10000000000000000000000.0"));
    row.start = -0.5;
    EXPECT_EQ(row.id(), QStringLiteral("com.example.app@-0.5"));

    // Now 0 leaves this hour open, which does not affect the id. The /net suffix keeps a net row's
    // id apart from a sensor row with the same app and start.
    const TimelineRow network = buildNetRows({netHour("com.example.app", 1'800'000'000, 1, 1)}, {}, 0).first();
    row.start = network.start;
    EXPECT_EQ(network.id(), QStringLiteral("com.example.app@1800000000.0/net"));
    EXPECT_NE(network.id(), row.id());
}

// The unbusted net hour starts at Ten like the mic row. On equal starts the sensor row sorts
// first, and the later net hour leads.
TEST(TimelineRows, SortKeepsSensorRowsBeforeNetRowsOfTheSameStart)
{
    QList<TimelineRow> rows = buildSessionRows({event("app", Sensor::mic, Ten, Ten + 5)}, SessionGapSeconds);
    rows += buildNetRows({netHour("app", Ten, 1, 1), netHour("app", Ten + 3600, 1, 1)}, {}, Ten + 7200);
    sortRowsNewestFirst(rows);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].start, Ten + 3600);
    EXPECT_FALSE(rows[1].net.has_value());
    EXPECT_TRUE(rows[2].net.has_value());
}

// Rows group by bundle ID, not name. Each entry takes the name of its app's first row (App 10, not
// Renamed since) and counts its rows.
TEST(TimelineRows, AppListCountsRowsPerAppAndSortsByNaturalName)
{
    QList<TimelineRow> rows{
        sensorRow("ten", Ten + 5, Ten + 6),   sensorRow("two", Ten + 4, Ten + 5),  sensorRow("ten", Ten + 3, Ten + 4),
        sensorRow("lower", Ten + 2, Ten + 3), sensorRow("same", Ten + 1, Ten + 2),
    };
    rows[0].name = QStringLiteral("App 10");
    rows[1].name = QStringLiteral("App 2");
    rows[2].name = QStringLiteral("Renamed since");
    rows[3].name = QStringLiteral("app 3");
    rows[4].name = QStringLiteral("App 2");

    const QMap<QString, QList<TimelineRow>> byApp = groupRowsByApp(rows);
    ASSERT_EQ(byApp.size(), 4);
    EXPECT_EQ(byApp[QStringLiteral("ten")], (QList<TimelineRow>{rows[0], rows[2]}));

    QList<AppListEntry> entries = appList(byApp);
    EXPECT_EQ(entries.size(), 4);
    sortAppListByName(entries, usCalendar());
    // Natural order compares the numbers by value (2, 3, 10) and ignores case. The two entries
    // named App 2 come out with same ahead of two, the reverse of their row order.
    const QList<AppListEntry> expected{
        {QStringLiteral("same"), QStringLiteral("App 2"), 1},
        {QStringLiteral("two"), QStringLiteral("App 2"), 1},
        {QStringLiteral("lower"), QStringLiteral("app 3"), 1},
        {QStringLiteral("ten"), QStringLiteral("App 10"), 2},
    };
    EXPECT_EQ(entries, expected);
}

} // namespace
