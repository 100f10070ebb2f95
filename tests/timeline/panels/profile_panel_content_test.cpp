// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/test_calendars.h"
#include "timeline/model/timeline_texts.h"
#include "timeline/panels/panel_actions.h"
#include "timeline/panels/profile_panel_content.h"
#include "timeline/timeline_fixtures.h"

namespace {

// A fixed local time, 14:30 on 10 March 2026, so the expected texts do not depend on when the
// tests run.
const Date Now = localDate(2026, 3, 10, 14, 30);

TEST(ProfilePanelContent, PresenceText)
{
    AppProfile live;
    live.isLive = true;
    // live also has a lastSeen three hours back, but isLive takes precedence: its case expects
    // "Live right now".
    live.lastSeen = Now - 3 * 3600;
    AppProfile unseen;
    AppProfile seen;
    seen.lastSeen = Now - 3 * 3600;
    struct Case
    {
        const char *what;
        AppProfile profile;
        Date now;
        int keepDays;
        QString text;
    };
    // A profile never seen names the kept span: 365 days reads "the last year", while 90 and 30
    // are given as day counts. Seen profiles ignore keepDays and use agoText from the given now.
    const Case cases[] = {
        {"live", live, Now, 90, QStringLiteral("Live right now")},
        {"nothing kept, a year", unseen, Now, 365, QStringLiteral("Nothing in the last year")},
        {"nothing kept, 90 days", unseen, Now, 90, QStringLiteral("Nothing in the last 90 days")},
        {"nothing kept, 30 days", unseen, Now, 30, QStringLiteral("Nothing in the last 30 days")},
        {"three hours ago", seen, Now, 90, QStringLiteral("Last seen ") + agoText(Now - 3 * 3600, Now)},
        {"a day later", seen, Now + 86400, 90, QStringLiteral("Last seen ") + agoText(Now - 3 * 3600, Now + 86400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(presenceText(c.profile, c.now, c.keepDays), c.text);
    }
    // Beyond matching agoText, the three-hour case is pinned to its literal wording.
    EXPECT_EQ(presenceText(seen, Now, 90), QStringLiteral("Last seen 3 hr ago"));
}

TEST(ProfilePanelContent, Tiles)
{
    const Calendar calendar = usCalendar();
    AppProfile quiet;
    AppProfile counted;
    // counted has 2 mic and 7 camera counts this month, one server, and 2,500,000 bytes sent,
    // which reads "2.5 MB".
    counted.monthCounts = {{Sensor::mic, 2}, {Sensor::camera, 7}};
    counted.servers = 1;
    counted.sent = 2'500'000;
    AppProfile many = counted;
    many.servers = 12;
    const QString dash = QStringLiteral("\u2013");
    struct Case
    {
        const char *what;
        AppProfile profile;
        bool watching;
        QList<ProfileTile> tiles;
    };
    // With network watching off, the server and sent tiles of an empty profile read as an en dash,
    // but known counts still show. With watching on, zeros read "0" and "0 bytes". The server
    // caption is singular only for exactly one server.
    const Case cases[] = {
        {"network off, no servers",
         quiet,
         false,
         {{QStringLiteral("0"), QStringLiteral("mic this month")},
          {QStringLiteral("0"), QStringLiteral("camera")},
          {dash, QStringLiteral("servers it talks to")},
          {dash, QStringLiteral("sent this week")}}},
        {"network on, no servers",
         quiet,
         true,
         {{QStringLiteral("0"), QStringLiteral("mic this month")},
          {QStringLiteral("0"), QStringLiteral("camera")},
          {QStringLiteral("0"), QStringLiteral("servers it talks to")},
          {QStringLiteral("0 bytes"), QStringLiteral("sent this week")}}},
        {"network off, one server known",
         counted,
         false,
         {{QStringLiteral("2"), QStringLiteral("mic this month")},
          {QStringLiteral("7"), QStringLiteral("camera")},
          {QStringLiteral("1"), QStringLiteral("server it talks to")},
          {QStringLiteral("2.5 MB"), QStringLiteral("sent this week")}}},
        {"many servers",
         many,
         true,
         {{QStringLiteral("2"), QStringLiteral("mic this month")},
          {QStringLiteral("7"), QStringLiteral("camera")},
          {QStringLiteral("12"), QStringLiteral("servers it talks to")},
          {QStringLiteral("2.5 MB"), QStringLiteral("sent this week")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(profileTiles(c.profile, c.watching, calendar), c.tiles);
    }
    // An empty host name is labelled "Unnamed servers". 1,200 bytes read "1.2 KB", and 5 bytes
    // stay in bytes.
    EXPECT_EQ(talksToLine({QString(), 1'200}, calendar),
              (HostLine{QStringLiteral("Unnamed servers"), QStringLiteral("1.2 KB sent")}));
    EXPECT_EQ(talksToLine({QStringLiteral("api.example.com"), 5}, calendar),
              (HostLine{QStringLiteral("api.example.com"), QStringLiteral("5 bytes sent")}));
}

TEST(ProfilePanelContent, MonthCountsChainEventsAsTheTimelineDoes)
{
    const Date t = localDate(2026, 3, 2, 9, 0);
    // The first two mic events, 3 seconds apart, chain into one row; the third and fourth are
    // separate rows, so mic counts 3. The camera event inside the fourth counts once for camera,
    // and the other app's event is ignored.
    const QList<EventRecord> events = {
        event("org.example.app", Sensor::mic, t, t + 60),
        // 3 seconds after the first ended: the same row.
        event("org.example.app", Sensor::mic, t + 63, t + 120),
        event("org.example.app", Sensor::mic, t + 3600, t + 3700),
        // Mic and camera together count once for each.
        event("org.example.app", Sensor::mic, t + 7200, t + 7300),
        event("org.example.app", Sensor::camera, t + 7210, t + 7290),
        event("org.example.other", Sensor::camera, t, t + 60),
    };
    const QMap<Sensor, int> counts = monthCounts(events, QStringLiteral("org.example.app"));
    EXPECT_EQ(counts.value(Sensor::mic), 3);
    EXPECT_EQ(counts.value(Sensor::camera), 1);
    // The first three events alone give 2 mic rows, and an empty list gives 0 for any sensor.
    EXPECT_EQ(monthCounts(events.mid(0, 3), QStringLiteral("org.example.app")).value(Sensor::mic), 2);
    EXPECT_EQ(monthCounts({}, QStringLiteral("org.example.app")).value(Sensor::camera), 0);
}

TEST(ProfilePanelContent, WeekAndMonthStarts)
{
    const Calendar calendar = usCalendar();
    struct Case
    {
        Date now;
        Date week;
        Date month;
    };
    // The week starts at local midnight six days before now's day: 10 March gives 4 March, and 1
    // March gives 23 February. The month starts at midnight on the 1st. The second case checks a
    // span across the 8 March clock change.
    const Case cases[] = {
        {localDate(2026, 3, 10, 14, 30), localDate(2026, 3, 4, 0, 0), localDate(2026, 3, 1, 0, 0)},
        // Across the spring change of 8 March.
        {localDate(2026, 3, 12, 0, 30), localDate(2026, 3, 6, 0, 0), localDate(2026, 3, 1, 0, 0)},
        {localDate(2026, 3, 1, 0, 0), localDate(2026, 2, 23, 0, 0), localDate(2026, 3, 1, 0, 0)},
        {localDate(2026, 12, 31, 23, 59), localDate(2026, 12, 25, 0, 0), localDate(2026, 12, 1, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(profileWeekStart(c.now, calendar), c.week);
        EXPECT_EQ(profileMonthStart(c.now, calendar), c.month);
    }
}

TEST(ProfilePanelContent, TheRowThatHoldsAnEvent)
{
    const Date t = localDate(2026, 3, 10, 9, 0);
    const TimelineRow other = sensorRow("org.example.other", t, t + 60, true);
    const TimelineRow mic = sensorRow("org.example.app", t, t + 60, true);
    TimelineRow camera = sensorRow("org.example.app", t, t + 60, true, Sensor::camera);
    // The app's mic and camera rows share the same times, so rowHolding must also match on the
    // sensor. Once the event's start moves a day earlier, it matches no row.
    const QList<TimelineRow> rows = {other, camera, mic};
    EventRecord flag = mic.sessions.first();
    EXPECT_EQ(rowHolding(rows, flag), mic);
    flag.sensor = Sensor::camera;
    EXPECT_EQ(rowHolding(rows, flag), camera);
    flag.start = t - 86400;
    EXPECT_EQ(rowHolding(rows, flag), std::nullopt);
}

} // namespace
