// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/store/store.h"
#include "store_fixture.h"
#include "support/log_capture.h"

namespace {

// Spans in seconds, added to Base or to a test's since to place each row.
constexpr Date Day = 86400;
constexpr Date Hour = 3600;
constexpr Date Minute = 60;
// 2026-03-02 00:00 UTC.
constexpr Date Base = 1772409600;

using StoreQueries = StoreFixture;

// Keeps only each event's start, in the query's order, so one comparison checks both which events
// came back and how they are ordered.
QList<Date> startsOf(const QList<EventRecord> &events)
{
    QList<Date> starts;
    for (const EventRecord &e : events)
        starts << e.start;
    return starts;
}

// sensorEvents(since) keeps mic and camera events that end at or after since or still run, so the
// bound is tested against the end, not the start.
TEST_F(StoreQueries, SensorEventsReachingIntoThePeriod)
{
    const Date since = Base + 10 * Hour;
    const qint64 a = app(QStringLiteral("org.example.a"));
    use(a, Sensor::mic, since - 10 * Minute, since + 10 * Minute); // 09:50 to 10:10: in
    use(a, Sensor::camera, since - Hour, since); // ended at since: in
    use(a, Sensor::mic, since - Hour, since - 0.5); // ended before: out
    use(a, Sensor::camera, since - Day); // running since yesterday: in
    use(a, Sensor::mic, since + Hour, since + 2 * Hour); // in
    upload(a, since + 5, since + 6, 100'000'000, QStringLiteral("h")); // network: out

    // The order is by start, not by insertion: the use begun at since - Day was inserted fourth
    // yet comes first.
    EXPECT_EQ(startsOf(store().sensorEvents(since)),
              (QList<Date>{since - Day, since - Hour, since - 10 * Minute, since + Hour}));
    // A running event is there for any since.
    EXPECT_EQ(startsOf(store().sensorEvents(Base + 1000 * Day)), QList<Date>{since - Day});
}

// networkEvents(since) filters on the start alone, unlike sensorEvents: an upload begun one second
// before since is left out although it runs an hour past it.
TEST_F(StoreQueries, NetworkEventsThatBeganAtOrAfterSince)
{
    const Date since = Base + 10 * Hour;
    const qint64 a = app(QStringLiteral("org.example.a"));
    upload(a, since - 1, since + Hour, 100'000'000, QStringLiteral("h")); // began before: out
    upload(a, since + Hour, since + 2 * Hour, 100'000'000, QStringLiteral("h"));
    // Inserted after the since + Hour upload yet expected first, so the result follows start
    // order; a start equal to since is kept.
    upload(a, since, since + 1, 100'000'000, QStringLiteral("h"));
    // A mic use inside the period shows that only network events are returned.
    use(a, Sensor::mic, since + 5, since + 6);

    EXPECT_EQ(startsOf(store().networkEvents(since)), (QList<Date>{since, since + Hour}));
}

// hostUsage(bundle, hour) gives one row per host of one app and hour. The expected order matches
// in plus out descending (1000, 500, 20); ordering by bytes out alone would put the unnamed host,
// with 0 out, last.
TEST_F(StoreQueries, HostUsageOfOneAppHourLargestFirst)
{
    const Date hour = Base + 4 * Hour;
    const qint64 a = app(QStringLiteral("org.example.a"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    usage(a, QStringLiteral("small.example"), hour, 10, 10);
    // An empty host is kept as its own row and comes back as an empty QString.
    usage(a, QString(), hour, 500, 0);
    usage(a, QStringLiteral("big.example"), hour, 100, 900);
    // Same app and host an hour later, which must not be summed into the asked hour.
    usage(a, QStringLiteral("big.example"), hour + Hour, 1, 1'000'000);
    // Another app's row in the same hour, larger than any of a's, must not appear.
    usage(b, QStringLiteral("b.example"), hour, 1, 1'000'000);

    EXPECT_EQ(store().hostUsage(QStringLiteral("org.example.a"), hour),
              (QList<HostUsage>{{QStringLiteral("big.example"), 100, 900},
                                {QString(), 500, 0},
                                {QStringLiteral("small.example"), 10, 10}}));
    // A bundle with no app row gives an empty list, not a failure.
    EXPECT_TRUE(store().hostUsage(QStringLiteral("org.example.unknown"), hour).isEmpty());
}

// An unknown bundle is an ordinary answer: profile returns nullopt and nothing is logged, which
// the empty capture checks.
TEST_F(StoreQueries, ProfileOfAnUnknownAppIsNone)
{
    LogCapture log;
    EXPECT_EQ(store().profile(QStringLiteral("org.example.unknown"), Base, Base - Day), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Each case builds its own app: a closed mic use from now - 6h to now - 5h, a second mic use from
// now - 4h that ends at micEnd or keeps running, and two usage hours three hours apart. With a
// running mic the earlier closed use gives no lastSeen, as the first case shows, and only a
// running sensor makes the app live.
TEST_F(StoreQueries, ProfileLastSeenAndLiveness)
{
    const Date now = Base + 12 * Hour;
    struct Case
    {
        const char *what;
        std::optional<Date> micEnd; // absent: running
        std::optional<Date> lastUsageHour;
        std::optional<Date> lastSeen;
        bool isLive;
    };
    // Worked values: a usage hour at now - 20 min would end at now + 40 min but gives lastSeen
    // now. An hour at now - 2h ends at now - 1h, which beats a mic end of now - 3h but loses to
    // one of now - 10 min.
    const Case cases[] = {
        {"running mic, no network", std::nullopt, std::nullopt, std::nullopt, true},
        {"running mic, an old usage hour", std::nullopt, now - 5 * Hour, now - 4 * Hour, true},
        {"usage hour began 20 minutes ago", now - 3 * Hour, now - 20 * Minute, now, false},
        {"usage hour ended before the mic", now - 10 * Minute, now - 2 * Hour, now - 10 * Minute, false},
        {"mic ended before the usage hour", now - 3 * Hour, now - 2 * Hour, now - Hour, false},
        {"mic only", now - 3 * Hour, std::nullopt, now - 3 * Hour, false},
    };
    // Numbers the cases so each gets a distinct bundle; all cases share one store, and a reused
    // bundle would mix their rows.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString bundle = QStringLiteral("org.example.%1").arg(++n);
        const qint64 a = app(bundle, QStringLiteral("App"));
        // A closed mic use that comes before the use under test in every case.
        use(a, Sensor::mic, now - 6 * Hour, now - 5 * Hour);
        use(a, Sensor::mic, now - 4 * Hour, c.micEnd);
        if (c.lastUsageHour) {
            // An earlier usage hour of the same app, showing that lastSeen follows the latest hour
            // rather than the first one found.
            usage(a, QStringLiteral("h"), *c.lastUsageHour - 3 * Hour, 1, 1);
            usage(a, QStringLiteral("h"), *c.lastUsageHour, 1, 1);
        }
        // A network event never counts as a sensor sighting.
        upload(a, now - Minute, now, 100'000'000, QStringLiteral("h"));

        // since is now - Day, so every row of the case lies inside the period.
        const auto profile = store().profile(bundle, now, now - Day);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->name, u"App");
        EXPECT_EQ(profile->lastSeen, c.lastSeen);
        EXPECT_EQ(profile->isLive, c.isLive);
        EXPECT_TRUE(profile->monthCounts.isEmpty());
    }
}

// since is a week back. servers counts the hosts with usage at or after since, the empty host
// included, and sent sums their bytes out: 1000 + 700 + 700 + 50 + 10 = 2460.
TEST_F(StoreQueries, ProfileHostsAndOpenFlag)
{
    const Date now = Base + 12 * Hour;
    const Date since = now - 7 * Day;
    const QString bundle = QStringLiteral("org.example.a");
    const qint64 a = app(bundle, QStringLiteral("A"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    // Five hosts since since; "tie" and "tie-more-in" send the same and the
    // one that received more comes first.
    usage(a, QStringLiteral("one"), since, 0, 500);
    // A second hour for "one": its two 500s add up to 1000 and put it first in talksTo.
    usage(a, QStringLiteral("one"), since + Day, 0, 500);
    usage(a, QStringLiteral("tie"), since + Hour, 1, 700);
    // Same 700 out as "tie" but 9 received against 1, which decides the order between them.
    usage(a, QStringLiteral("tie-more-in"), since + Hour, 9, 700);
    // The unnamed host counts toward servers and sent, though it never reaches the top three.
    usage(a, QString(), since + 2 * Hour, 0, 50);
    usage(a, QStringLiteral("five"), since + 3 * Hour, 0, 10);
    usage(a, QStringLiteral("before"), since - Hour, 0, 1'000'000); // before since
    usage(b, QStringLiteral("other"), since, 0, 1'000'000); // other app

    const QList<FlagReason> reasons{FlagReason::oddHour};
    // The expected flag is the network one at now - Hour, so this earlier unreviewed mic flag is
    // passed over.
    use(a, Sensor::mic, now - 3 * Hour, now - 2 * Hour, MacContext::active, reasons);
    const qint64 latest = upload(a, now - Hour, now - Hour + 1, 100'000'000, QStringLiteral("tie"));
    // A flagged camera use that starts after the upload; reviewing the camera right after keeps it
    // from being the open flag.
    use(a, Sensor::camera, now - Hour + 5, now - Hour + 6, MacContext::idle, reasons);
    store().markReviewed(bundle, Sensor::camera);
    // Another app's flag, the latest of all, which must not reach this profile.
    use(b, Sensor::mic, now - Minute, now, MacContext::idle, reasons);
    // The upload's ID only proves the insert succeeded; the flag itself is checked by sensor and
    // start.
    ASSERT_GT(latest, 0);

    const auto profile = store().profile(bundle, now, since);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->servers, 5);
    EXPECT_EQ(profile->sent, 1000 + 700 + 700 + 50 + 10);
    EXPECT_EQ(profile->talksTo,
              (QList<HostSent>{
                  {QStringLiteral("one"), 1000}, {QStringLiteral("tie-more-in"), 700}, {QStringLiteral("tie"), 700}}));
    ASSERT_TRUE(profile->flag);
    EXPECT_EQ(profile->flag->sensor, Sensor::network);
    EXPECT_EQ(profile->flag->start, now - Hour);

    // Fewer hosts than three: all of them; no open flag once reviewed.
    store().markReviewed(bundle, Sensor::network);
    // With network and mic reviewed too, no flagged kind of this app is left open.
    store().markReviewed(bundle, Sensor::mic);
    // From since + 3h only "one" at since + Day (500) and "five" at exactly since + 3h (10)
    // remain. The bound is inclusive, and the total is 510.
    const auto recent = store().profile(bundle, now, since + 3 * Hour);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->flag, std::nullopt);
    EXPECT_EQ(recent->servers, 2);
    EXPECT_EQ(recent->sent, 510);
    EXPECT_EQ(recent->talksTo, (QList<HostSent>{{QStringLiteral("one"), 500}, {QStringLiteral("five"), 10}}));
    // With since equal to now no usage hour qualifies, giving zero servers and an empty list, yet
    // the profile itself still exists.
    const auto none = store().profile(bundle, now, now);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->servers, 0);
    EXPECT_TRUE(none->talksTo.isEmpty());
}

// quietAppCount(start, end) counts apps with no event touching the period. Of the apps below, only
// "quiet" and "silent" qualify, giving 2.
TEST_F(StoreQueries, QuietAppCountLeavesOutUnattributedAndPathApps)
{
    const Date start = Base + 9 * Hour;
    const Date end = Base + 11 * Hour;
    // Silent apps that never count.
    app(UnattributedID);
    app(QStringLiteral("/usr/bin/arecord"));
    // Quiet apps.
    const qint64 quiet = app(QStringLiteral("org.example.quiet"));
    // Ends one second before start, and the next use begins one second after end, so neither
    // touches the period.
    use(quiet, Sensor::mic, start - Hour, start - 1);
    use(quiet, Sensor::mic, end + 1, end + 2);
    usage(quiet, QStringLiteral("h"), start, 1, 1'000'000'000); // usage is no event
    app(QStringLiteral("org.example.silent"));
    // Apps with an event overlapping the period, bounds included.
    use(app(QStringLiteral("org.example.endsAtStart")), Sensor::mic, start - Hour, start);
    use(app(QStringLiteral("org.example.beginsAtEnd")), Sensor::camera, end, end + Hour);
    // A use with no end, begun a day earlier, reaches into any later period.
    use(app(QStringLiteral("org.example.running")), Sensor::camera, start - Day);
    // Network events count as activity too, not just sensor uses.
    upload(app(QStringLiteral("org.example.upload")), start + 5, start + 6, 100'000'000, QStringLiteral("h"));

    EXPECT_EQ(store().quietAppCount(start, end), 2);

    // Dropping the events table makes the query fail; the count then falls back to 0 and exactly
    // one line is logged under the store category.
    ASSERT_TRUE(StoreProbe::run(store(), QStringLiteral("DROP TABLE events")));
    LogCapture log;
    EXPECT_EQ(store().quietAppCount(start, end), 0);
    EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);
}

// macSpansSince keeps spans ending at or after since or still open, ordered by start: the same
// reach rule as sensorEvents.
TEST_F(StoreQueries, MacSpansSinceReachIntoThePeriodByStart)
{
    const Date since = Base + 8 * Hour;
    macState(MacState::asleep, since - Day); // running: in
    macState(MacState::idle, since - Hour, since); // ended at since: in
    macState(MacState::locked, since - Hour, since - 1); // out
    macState(MacState::locked, since + Hour, since + 2 * Hour); // in

    EXPECT_EQ(store().macSpansSince(since),
              (QList<MacSpan>{{MacState::asleep, since - Day, std::nullopt},
                              {MacState::idle, since - Hour, since},
                              {MacState::locked, since + Hour, since + 2 * Hour}}));

    // What no statement of the program writes: a state that does not parse.
    EXPECT_EQ(StoreProbe::macSpans(store(),
                                   QStringLiteral("SELECT 'Idle', 1, 2 UNION ALL SELECT NULL, 1, 2 "
                                                  "UNION ALL SELECT 'idle', 1, NULL")),
              (QList<MacSpan>{{MacState::idle, 1, std::nullopt}}));
}

// allRulings gives one row per app and sensor with a ruling, ordered by app name without regard to
// case. "arc" comes before "Mid" and "Zoom", where plain byte order would put both capitalised
// names first.
TEST_F(StoreQueries, AllRulingsByNameIgnoringCaseThenKind)
{
    app(QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"));
    app(QStringLiteral("company.thebrowser.Arc"), QStringLiteral("arc"));
    app(QStringLiteral("org.example.mid"), QStringLiteral("Mid"));
    // An app with no ruling gives no row.
    app(QStringLiteral("org.example.unruled"), QStringLiteral("Unruled"));
    rule(QStringLiteral("us.zoom.Zoom"), Sensor::mic, Stance::watch, 1);
    // Arc's rulings are made network, mic, camera, with rising times, yet come back camera, mic,
    // network, so the time plays no part in the order.
    rule(QStringLiteral("company.thebrowser.Arc"), Sensor::network, Stance::slide, 2);
    rule(QStringLiteral("company.thebrowser.Arc"), Sensor::mic, Stance::watch, 3);
    rule(QStringLiteral("company.thebrowser.Arc"), Sensor::camera, Stance::slide, 4);
    rule(QStringLiteral("org.example.mid"), Sensor::camera, Stance::watch, 5);

    EXPECT_EQ(store().allRulings(),
              (QList<Ruling>{
                  {QStringLiteral("company.thebrowser.Arc"), QStringLiteral("arc"), Sensor::camera, Stance::slide},
                  {QStringLiteral("company.thebrowser.Arc"), QStringLiteral("arc"), Sensor::mic, Stance::watch},
                  {QStringLiteral("company.thebrowser.Arc"), QStringLiteral("arc"), Sensor::network, Stance::slide},
                  {QStringLiteral("org.example.mid"), QStringLiteral("Mid"), Sensor::camera, Stance::watch},
                  {QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"), Sensor::mic, Stance::watch},
              }));

    // Rows from a raw query: a null bundle and name come back as QString(), while a sensor written
    // "Mic" or a stance "ignore" does not parse and drops the row.
    EXPECT_EQ(StoreProbe::rulings(store(),
                                  QStringLiteral("SELECT NULL, NULL, 'mic', 'watch' UNION ALL SELECT 'a', 'A', "
                                                 "'Mic', 'watch' UNION ALL SELECT 'a', 'A', 'mic', 'ignore'")),
              (QList<Ruling>{{QString(), QString(), Sensor::mic, Stance::watch}}));
}

// netHoursSince(since) gives one row per app and hour from since on when in plus out reaches
// 1,000,000 or the hour holds a Busted upload. Rows come newest hour first and carry the host
// count, the host that sent most and the earliest upload start.
TEST_F(StoreQueries, NetHoursSinceKeepBusyOrBustedHoursNewestFirst)
{
    const Date since = Base + 6 * Hour;
    const qint64 a = app(QStringLiteral("org.example.a"), QStringLiteral("A"));
    const qint64 b = app(QStringLiteral("org.example.b"), QStringLiteral("B"));

    // 600,000 in and 300,000 out: too quiet.
    usage(a, QStringLiteral("x"), since, 600'000, 300'000);
    // 700,000 in and 300,000 out over two hosts: exactly the floor.
    usage(a, QStringLiteral("x"), since + Hour, 700'000, 100'000);
    // This host sends 200,000 against x's 100,000, so it is the top host although x moved more
    // bytes overall.
    usage(a, QStringLiteral("top"), since + Hour, 0, 200'000);
    // Quiet, but a Busted upload began within the hour (the earliest counts).
    usage(b, QStringLiteral("y"), since + Hour, 1, 1);
    // Inserted before the earlier upload, so the expected since + Hour + 600 comes from the
    // smallest start, not the first row; since + 2h - 1 still lies inside the hour.
    upload(b, since + 2 * Hour - 1, since + 2 * Hour, 100'000'000, QStringLiteral("y"));
    upload(b, since + Hour + 600, since + Hour + 700, 100'000'000, QStringLiteral("y"));
    // Quiet, with an upload that began exactly at the next hour: out.
    usage(b, QStringLiteral("y"), since + 3 * Hour, 5, 5);
    // No usage row exists for since + 4h, so this upload makes no row of its own; the three
    // expected rows confirm it.
    upload(b, since + 4 * Hour, since + 4 * Hour + 1, 100'000'000, QStringLiteral("y"));
    // A busy hour before since: out.
    usage(a, QStringLiteral("x"), since - Hour, 0, 5'000'000);
    // A busy hour later.
    usage(b, QString(), since + 5 * Hour, 2'000'000, 0);

    const QList<NetHour> hours = store().netHoursSince(since);
    // Within one hour the order is SQLite's: compare that hour as a set.
    ASSERT_EQ(hours.size(), 3);
    // The since + 5h row comes first; its only host is unnamed, so its top host is an empty
    // QString.
    EXPECT_EQ(hours[0],
              (NetHour{QStringLiteral("org.example.b"), QStringLiteral("B"), since + 5 * Hour, 2'000'000, 0, 1,
                       QString(), std::nullopt}));
    // Totals: 700,000 + 0 in and 100,000 + 200,000 out over 2 hosts.
    const NetHour aHour{QStringLiteral("org.example.a"), QStringLiteral("A"), since + Hour, 700'000, 300'000, 2,
                        QStringLiteral("top"),           std::nullopt};
    const NetHour bHour{QStringLiteral("org.example.b"),
                        QStringLiteral("B"),
                        since + Hour,
                        1,
                        1,
                        1,
                        QStringLiteral("y"),
                        since + Hour + 600};
    EXPECT_TRUE((hours[1] == aHour && hours[2] == bHour) || (hours[1] == bHour && hours[2] == aHour));
}

} // namespace
