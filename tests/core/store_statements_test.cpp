// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/store/store.h"
#include "store_fixture.h"
#include "support/log_capture.h"
#include "support/memory_defaults.h"

namespace {

// Day and Hour count seconds, so every Date here is seconds since the epoch; for example, Base + 8
// * Hour is 08:00 UTC on Base's Monday.
constexpr Date Day = 86400;
constexpr Date Hour = 3600;
// 2026-03-02 00:00 UTC, a Monday.
constexpr Date Base = 1772409600;

using StoreStatements = StoreFixture;

// Asking twice for the same bundle ID gives the same id and leaves a single row. That row keeps
// the name and first_seen of the first call (Zoom, 10), not of the later one (Zoom Workplace, 20).
// A different ID gets a new row, so apps ends with two.
TEST_F(StoreStatements, AppIDKeepsTheFirstNameAndTime)
{
    const auto first = store().appID(QStringLiteral("org.example.Zoom"), QStringLiteral("Zoom"), 10);
    const auto second = store().appID(QStringLiteral("org.example.Zoom"), QStringLiteral("Zoom Workplace"), 20);
    const auto other = store().appID(QStringLiteral("/usr/bin/arecord"), QStringLiteral("arecord"), 30);
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(*first, *second);
    EXPECT_NE(*first, *other);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name = 'Zoom' AND first_seen = 10"), 1);
}

TEST_F(StoreStatements, ActiveCountsOnAnEmptyDatabaseHaveOnlyNetwork)
{
    // Even with no rows at all, network is present with a count of 0, while mic and camera have no
    // key. The map is compared whole, so an extra zero key for those would fail.
    EXPECT_EQ(store().activeCounts(Base), (QMap<Sensor, qint64>{{Sensor::network, 0}}));
}

TEST_F(StoreStatements, ActiveCountsCountAppsRunningAtOrAfterSince)
{
    // since is 08:00 UTC on Base's day; every boundary below is placed relative to it.
    const Date since = Base + 8 * Hour;
    const qint64 a = app(QStringLiteral("org.example.a"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    const qint64 unknown = app(UnattributedID);
    const qint64 path = app(QStringLiteral("/usr/bin/arecord"));
    const qint64 early = app(QStringLiteral("org.example.early"));

    // Mic: a twice (one app), "?" and a path app count too; ended exactly at since counts.
    use(a, Sensor::mic, since - Hour, since);
    use(a, Sensor::mic, since + Hour, since + 2 * Hour);
    use(unknown, Sensor::mic, since + Hour);
    // Started a day before since but ended one second after it, so it overlaps and counts. With a
    // and the unattributed app, that makes mic 3.
    use(path, Sensor::mic, since - Day, since + 1);
    // Ends a millisecond before since, so it is left out; only an end at exactly since still
    // counts.
    use(early, Sensor::mic, since - Hour, since - 0.001);
    // Camera: only a running one from long ago.
    use(b, Sensor::camera, since - 3 * Day);
    // Ended an hour before since, so it is out. Camera is 1 only through b's event, which has no
    // end and is still running.
    use(early, Sensor::camera, since - 2 * Hour, since - Hour);

    // Network: "?" and path apps are left out, and so is an hour before since.
    usage(a, QStringLiteral("a.example"), since, 1, 1);
    // a's two hosts are one app, so network counts a once.
    usage(a, QStringLiteral("b.example"), since + Hour, 1, 1);
    // An empty host with zero bytes still marks b as active, which brings network to 2.
    usage(b, QString(), since + 2 * Hour, 0, 0);
    usage(unknown, QStringLiteral("a.example"), since, 1, 1);
    usage(path, QStringLiteral("a.example"), since, 1, 1);
    usage(early, QStringLiteral("a.example"), since - Hour, 1, 1);

    // mic 3 (a, unknown, path), camera 1 (b), network 2 (a, b); early appears nowhere.
    EXPECT_EQ(store().activeCounts(since),
              (QMap<Sensor, qint64>{{Sensor::mic, 3}, {Sensor::camera, 1}, {Sensor::network, 2}}));
}

TEST_F(StoreStatements, DeleteHistoryKeepsRunningRowsAndTheCutoffItself)
{
    const Date cutoff = Base;
    const qint64 a = app(QStringLiteral("org.example.a"));
    // The rule on a gives app_rules a row, so the check below can show that rules, like apps, are
    // not history.
    rule(QStringLiteral("org.example.a"), Sensor::mic, Stance::watch, 0);

    use(a, Sensor::mic, cutoff - 10 * Day, cutoff - 10 * Day + 60); // gone
    use(a, Sensor::mic, cutoff - 10 * Day); // running: stays
    use(a, Sensor::camera, cutoff, cutoff + 60); // at the cutoff: stays
    upload(a, cutoff - Hour, cutoff - 1, 200'000'000, QStringLiteral("x.example")); // gone
    macState(MacState::locked, cutoff - Day, cutoff - Day + 60); // gone
    macState(MacState::asleep, cutoff - Day); // running: stays
    macState(MacState::idle, cutoff, cutoff + 60); // stays
    usage(a, QStringLiteral("x.example"), cutoff - Hour, 1, 1); // gone
    usage(a, QStringLiteral("x.example"), cutoff, 1, 1); // stays

    // Finished rows ending before the cutoff and usage hours before it go; rows with no end stay
    // however old they are, and rows at the cutoff itself stay.
    store().deleteHistory(cutoff);

    // Of the four event rows (three uses and one upload), the 10-day-old finished use and the
    // upload go, leaving the running mic use and the camera use at the cutoff.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE ended_at IS NULL AND started_at = ?", {cutoff - 10 * Day}), 1);
    // Of three mac_states rows, only the finished locked span before the cutoff goes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mac_states"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM net_usage WHERE hour = ?", {cutoff}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM net_usage"), 1);
    // The app row and its rule survive even though most of a's history is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_rules"), 1);
}

TEST_F(StoreStatements, RepairAtLaunchPrunesTheKeptPeriodAndEndsRunningRows)
{
    // Each case pairs a stored keepDays, or none, with how many of the four events below outlive
    // pruning. The 1-day-old event and the 200-day-old running one stay in every case.
    const struct
    {
        QVariant keepDays;
        qint64 eventsLeft;
    } cases[] = {
        {QVariant(), 3}, // 90 days: the 100-day-old event goes
        {QVariant(30), 2}, // the 40-day-old one goes too
        {QVariant(365), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keepDays.toString().toStdString());
        // Both tables are emptied at the start of each pass so rows from the previous case don't
        // change the counts.
        StoreProbe::run(store(), QStringLiteral("DELETE FROM events"));
        StoreProbe::run(store(), QStringLiteral("DELETE FROM mac_states"));
        const Date now = Base;
        const qint64 a = app(QStringLiteral("org.example.a"));
        use(a, Sensor::mic, now - 100 * Day, now - 100 * Day + 5);
        use(a, Sensor::mic, now - 40 * Day, now - 40 * Day + 5);
        use(a, Sensor::mic, now - Day, now - Day + 5);
        use(a, Sensor::camera, now - 200 * Day); // left running by an earlier run
        macState(MacState::locked, now - Hour);

        // A fresh MemoryDefaults per case; with an invalid QVariant nothing is stored, so the
        // 90-day default applies.
        MemoryDefaults defaults;
        if (c.keepDays.isValid())
            defaults.setValue(QStringLiteral("keepDays"), c.keepDays);
        // repairAtLaunch both prunes by keepDays and closes every row left without an end.
        store().repairAtLaunch(now, defaults);

        EXPECT_EQ(count("SELECT COUNT(*) FROM events"), c.eventsLeft);
        // Afterwards no row is open, and none ends before it starts.
        EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE ended_at IS NULL OR ended_at < started_at"), 0);
        // The running camera event survived the pruning and became zero-length.
        EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE kind = 'camera' AND ended_at = started_at"), 1);
        // The open locked span from an hour ago is closed at its own start, not at now, so it too
        // becomes zero-length.
        EXPECT_EQ(store().macSpansSince(0), (QList<MacSpan>{{MacState::locked, now - Hour, now - Hour}}));
    }
}

} // namespace

namespace {

// Local hours of the C++ calendar, which follows the process time zone.
int localHour(Date t)
{
    // fromSecsSinceEpoch gives local time by default, so this is the wall-clock hour in whatever
    // zone the process has at that moment.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)).time().hour();
}

// history(app, sensor, hour) is compared with the local hours computed here in C++, under zones
// whose offsets are not whole hours or change during the week.
TEST_F(StoreStatements, HistoryFollowsTheProcessTimeZoneLikeTheCalendar)
{
    // Half-hour offsets and a DST change on 2026-03-08 (St. John's) make any
    // disagreement between SQLite's local time and the calendar's show.
    for (const char *zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        // The calendar did pick the zone up.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(Base).offsetFromUtc() != 0, std::strcmp(zone, "UTC") != 0);
        // Events are cleared for each zone, so each zone's hour set is built only from its own
        // rows.
        StoreProbe::run(store(), QStringLiteral("DELETE FROM events"));
        const qint64 a = app(QStringLiteral("org.example.a"));
        const qint64 b = app(QStringLiteral("org.example.b"));

        // Starts spread over a week around the DST change, every 7h 10min.
        QSet<int> hours;
        // Each step of 7h 10min (25800 s) moves the local hour by 7 and the minute by 10. From
        // Base + 5 days to Base + 8 days that is 11 starts (k = 0..10, since 10 * 25800 = 258000 <
        // 259200), scattered over many hours and across the St. John's DST change.
        for (Date t = Base + 5 * Day; t < Base + 8 * Day; t += 7 * Hour + 600) {
            use(a, Sensor::mic, t, t + 60);
            hours.insert(localHour(t));
        }
        use(a, Sensor::mic, Base + 9 * Day); // running events count too
        // The running start is added to the expected hours as well, so an open event must count as
        // seen at its start hour.
        hours.insert(localHour(Base + 9 * Day));

        for (int hour = 0; hour < 24; ++hour) {
            // UsageHistory holds whether the app used the sensor at all and whether it did in that
            // local hour. The first is true for every hour here; the second is true only where a
            // start fell.
            EXPECT_EQ(store().history(a, Sensor::mic, hour), (UsageHistory{true, hours.contains(hour)})) << hour;
            // a never used the camera, so both parts are false.
            EXPECT_EQ(store().history(a, Sensor::camera, hour), (UsageHistory{false, false})) << hour;
            // b has no events, so both parts are false.
            EXPECT_EQ(store().history(b, Sensor::mic, hour), (UsageHistory{false, false})) << hour;
        }
    }
}

TEST_F(StoreStatements, HistoryOfAnAppSeenOnlyAtNine)
{
    // Helsinki is used with local wall times, so hour 9 below is 09:00 in that zone, not in UTC.
    ScopedTimeZone tz("Europe/Helsinki");
    const qint64 a = app(QStringLiteral("org.example.a"));
    const QDate day(2026, 3, 2);
    use(a, Sensor::camera, QDateTime(day, QTime(9, 0)).toSecsSinceEpoch(), std::nullopt);
    // 09:59:59.5 local the next day is the last half second of hour 9, so it still counts as 9 and
    // hour 10 stays false.
    use(a, Sensor::camera, QDateTime(day.addDays(1), QTime(9, 59, 59)).toSecsSinceEpoch() + 0.5, std::nullopt);

    EXPECT_EQ(store().history(a, Sensor::camera, 9), (UsageHistory{true, true}));
    // The app was seen with the camera, so the first part is true even in hours with no start.
    EXPECT_EQ(store().history(a, Sensor::camera, 14), (UsageHistory{true, false}));
    EXPECT_EQ(store().history(a, Sensor::camera, 10), (UsageHistory{true, false}));
    EXPECT_EQ(store().history(a, Sensor::mic, 9), (UsageHistory{false, false}));
}

TEST_F(StoreStatements, RulingsUpsertReadAndForget)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    EXPECT_EQ(store().stance(a, Sensor::mic), std::nullopt);

    rule(QStringLiteral("org.example.a"), Sensor::mic, Stance::watch, 100);
    // A second rule for the same app and kind replaces the first instead of adding a row; its
    // stance and set_at become slide and 200.
    rule(QStringLiteral("org.example.a"), Sensor::mic, Stance::slide, 200);
    rule(QStringLiteral("org.example.a"), Sensor::network, Stance::watch, 300);
    // An app without a row gets no ruling.
    rule(QStringLiteral("org.example.unknown"), Sensor::mic, Stance::watch, 400);

    // Only a's mic and network rules exist; the rule for the unknown bundle wrote nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_rules"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_rules WHERE kind = 'mic' AND stance = 'slide' AND set_at = 200"), 1);
    EXPECT_EQ(store().stance(a, Sensor::mic), Stance::slide);
    EXPECT_EQ(store().stance(a, Sensor::network), Stance::watch);
    EXPECT_EQ(store().stance(a, Sensor::camera), std::nullopt);
    EXPECT_EQ(store().stance(b, Sensor::mic), std::nullopt);

    store().forgetRuling(QStringLiteral("org.example.a"), Sensor::mic);
    // Forgetting for a bundle with no app row has no effect and must not touch a's network rule.
    store().forgetRuling(QStringLiteral("org.example.unknown"), Sensor::network);
    EXPECT_EQ(store().stance(a, Sensor::mic), std::nullopt);
    EXPECT_EQ(store().stance(a, Sensor::network), Stance::watch);
}

TEST_F(StoreStatements, MarkReviewedTouchesOnlyFlaggedEventsOfThatAppAndKind)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    const QList<FlagReason> flagged{FlagReason::firstTime};
    use(a, Sensor::mic, Base, Base + 1, MacContext::active, flagged);
    // This event is 300 days old and from a locked Mac, but neither age nor context keeps it from
    // being marked.
    use(a, Sensor::mic, Base - 300 * Day, Base - 300 * Day + 1, MacContext::locked, flagged);
    use(a, Sensor::mic, Base + 5, Base + 6); // not flagged: stays unreviewed
    // Same app but the camera: it stays unmarked.
    use(a, Sensor::camera, Base, Base + 1, MacContext::idle, flagged);
    // Same kind but app b: it stays unmarked.
    use(b, Sensor::mic, Base, Base + 1, MacContext::idle, flagged);

    EXPECT_TRUE(store().markReviewed(QStringLiteral("org.example.a"), Sensor::mic));
    // Only a's two flagged mic events are marked; the next check confirms no other row was.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE reviewed = 1"), 2);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM events WHERE reviewed = 1 AND (app_id != ? OR kind != 'mic' OR flagged = 0)", {a}),
        0);

    // Forgetting the ruling later does not undo the review.
    rule(QStringLiteral("org.example.a"), Sensor::mic, Stance::slide, Base);
    store().forgetRuling(QStringLiteral("org.example.a"), Sensor::mic);
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE reviewed = 1"), 2);
}

TEST_F(StoreStatements, NetUsageAddsUpAndUploadInHourReadsItsHour)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    const qint64 b = app(QStringLiteral("org.example.b"));
    const Date hour = Base + 3 * Hour;
    // Before any rows, an hour reads as zero bytes and an empty host.
    EXPECT_EQ(store().uploadInHour(a, hour), (HourUpload{0, QString()}));

    usage(a, QStringLiteral("big.example"), hour, 10, 4'000'000'000);
    // Same app, host and hour, so this adds to the row: bytes_in 10 + 5 = 15, bytes_out 4e9 + 1e9
    // = 5e9.
    usage(a, QStringLiteral("big.example"), hour, 5, 1'000'000'000); // adds to the same row
    usage(a, QStringLiteral("small.example"), hour, 900, 2'000'000'000);
    usage(a, QString(), hour, 0, 7);
    usage(a, QStringLiteral("big.example"), hour + Hour, 1, 9'000'000'000); // next hour
    usage(b, QStringLiteral("big.example"), hour, 1, 8'000'000'000); // other app

    // big.example, small.example and the empty host make three rows for a in that hour.
    EXPECT_EQ(count("SELECT COUNT(*) FROM net_usage WHERE app_id = ? AND hour = ?", {a, hour}), 3);
    EXPECT_EQ(count("SELECT bytes_in FROM net_usage WHERE app_id = ? AND host = 'big.example' AND hour = ?", {a, hour}),
              15);
    // The total out is 5e9 + 2e9 + 7 = 7,000,000,007, a sum well past 32 bits. The host given is
    // the one with the most bytes out, big.example (5e9 against 2e9); the next hour's row and b's
    // row are not counted.
    EXPECT_EQ(store().uploadInHour(a, hour), (HourUpload{7'000'000'007, QStringLiteral("big.example")}));
    EXPECT_EQ(store().uploadInHour(a, hour + 2 * Hour), (HourUpload{0, QString()}));
}

TEST_F(StoreStatements, UploadEventsAreWrittenFinishedFlaggedAndUpdatable)
{
    const qint64 a = app(QStringLiteral("org.example.a"), QStringLiteral("A"));
    // upload returns the new event's id, which the update below targets.
    const qint64 id = upload(a, Base, Base + 60, 100'000'000, QStringLiteral("one.example"), MacContext::locked);
    // The update replaces the end, byte count and host; start and context keep their first values.
    ASSERT_TRUE(store().updateUploadEvent(id, Base + 120, 150'000'000, QStringLiteral("two.example")));

    // The fields follow EventRecord's order: bundle, name, kind, start, end, context, reasons,
    // bytes, host, reviewed.
    const EventRecord expected{QStringLiteral("org.example.a"),
                               QStringLiteral("A"),
                               Sensor::network,
                               Base,
                               Base + 120,
                               MacContext::locked,
                               {FlagReason::bigUpload},
                               150'000'000,
                               QStringLiteral("two.example"),
                               false};
    EXPECT_EQ(store().networkEvents(0), QList<EventRecord>{expected});
    // The row is stored flagged even though upload was given no reason list.
    EXPECT_EQ(count("SELECT flagged FROM events WHERE id = ?", {id}), 1);
}

TEST_F(StoreStatements, AwayIncidentsAreFlaggedUnreviewedAndAway)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    const QList<FlagReason> away{FlagReason::lockedOrIdle};
    use(a, Sensor::mic, Base + 30, Base + 40, MacContext::locked, away); // in
    use(a, Sensor::camera, Base + 10, std::nullopt, MacContext::idle, away); // in, running
    upload(a, Base + 20, Base + 25, 100'000'000, QStringLiteral("x"), MacContext::idle); // in
    use(a, Sensor::mic, Base, Base + 1, MacContext::active, {FlagReason::firstTime}); // active
    use(a, Sensor::mic, Base + 50, Base + 51, MacContext::idle); // not flagged
    use(a, Sensor::camera, Base + 60, Base + 61, MacContext::locked, away);
    // This marks the camera event at Base + 60 so it drops out, while the later camera event stays
    // unmarked.
    store().markReviewed(QStringLiteral("org.example.a"), Sensor::camera);
    use(a, Sensor::camera, Base + 70, Base + 71, MacContext::locked, away); // in, after the review

    QList<Date> starts;
    for (const EventRecord &e : store().awayIncidents())
        starts << e.start;
    // Only flagged, unmarked away events come back, ordered by start. The active first_time event,
    // the unflagged idle one and the marked camera event are missing.
    EXPECT_EQ(starts, (QList<Date>{Base + 20, Base + 30, Base + 70}));
}

// The reader's rules for what the schema itself lets through or what a
// damaged file may hold, fed as literal rows.
TEST(StoreReadEvent, ReadsNullsAndUnknownTextsByTheRules)
{
    // A real store in a temporary folder, without the fixture, since each row here is a literal
    // SELECT rather than table data.
    QTemporaryDir dir;
    auto store = Store::open(dir.filePath(QStringLiteral("kivimo.sqlite")));
    ASSERT_TRUE(store);
    // Each case is a literal row in EventRecord's field order and either the record the reader
    // should build from it or none when the row is dropped.
    const struct
    {
        const char *row;
        std::optional<EventRecord> expected;
    } cases[] = {
        {"'b', 'B', 'mic', 1.5, 2.5, 'idle', 'first_time,,no_such_reason,odd_hour', 0, '', 1",
         EventRecord{"b",
                     "B",
                     Sensor::mic,
                     1.5,
                     2.5,
                     MacContext::idle,
                     {FlagReason::firstTime, FlagReason::oddHour},
                     0,
                     "",
                     true}},
        {"NULL, NULL, 'camera', 3, NULL, NULL, NULL, 0, NULL, 0",
         EventRecord{"", "", Sensor::camera, 3, std::nullopt, MacContext::active, {}, 0, "", false}},
        {"'b', 'B', 'network', 3, 0, 'Locked', 'big_upload', 9007199254740993, 'h', 2",
         EventRecord{"b",
                     "B",
                     Sensor::network,
                     3,
                     0.0,
                     MacContext::active,
                     {FlagReason::bigUpload},
                     9007199254740993,
                     "h",
                     true}},
        {"'b', 'B', 'Mic', 3, 4, 'idle', NULL, 0, '', 0", std::nullopt},
        {"'b', 'B', NULL, 3, 4, 'idle', NULL, 0, '', 0", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // The literal row becomes the SELECT that events reads, so the reader sees exactly these
        // values and types.
        const QList<EventRecord> events =
            StoreProbe::events(*store, QStringLiteral("SELECT ") + QString::fromUtf8(c.row));
        // From the cases: empty and unknown reason names are skipped; NULL texts read as empty and
        // a NULL context as active. Context 'Locked' falls back to active, since the match is
        // case-sensitive. 9007199254740993 (2^53 + 1) keeps every digit, and reviewed 2 reads as
        // true. A kind of 'Mic' or NULL drops the whole row.
        EXPECT_EQ(events, c.expected ? QList<EventRecord>{*c.expected} : QList<EventRecord>{});
    }
}

TEST_F(StoreStatements, UseEventsStoreTheirReasonsJoinedOrNull)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    use(a, Sensor::mic, Base, Base + 1, MacContext::idle, {FlagReason::firstTime, FlagReason::lockedOrIdle});
    use(a, Sensor::mic, Base + 2, Base + 3);
    // Reasons are joined with commas in the order given.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE flagged = 1 AND flag_reasons = 'first_time,locked_or_idle'"), 1);
    // With no reasons the row is unflagged and its column is NULL, not an empty string.
    EXPECT_EQ(count("SELECT COUNT(*) FROM events WHERE flagged = 0 AND flag_reasons IS NULL"), 1);
    // Reading back splits the text into the same list in the same order.
    EXPECT_EQ(store().sensorEvents(0)[0].reasons, (QList<FlagReason>{FlagReason::firstTime, FlagReason::lockedOrIdle}));
}

TEST_F(StoreStatements, FailuresGiveWhatWasReadAndLogOnceEach)
{
    const qint64 a = app(QStringLiteral("org.example.a"));
    use(a, Sensor::mic, Base, std::nullopt, MacContext::idle, {FlagReason::lockedOrIdle});
    rule(QStringLiteral("org.example.a"), Sensor::mic, Stance::watch, Base);

    // An insert that fails still finds the app that is there.
    ASSERT_TRUE(StoreProbe::run(
        store(), QStringLiteral("CREATE TRIGGER no_apps BEFORE INSERT ON apps BEGIN SELECT RAISE(ABORT, 'no'); END")));
    {
        // The capture lives in its own block, so only the failed insert's line is counted here.
        LogCapture log;
        // The trigger aborts every insert into apps, yet appID still returns a's existing id and
        // logs one store line for the failed insert.
        EXPECT_EQ(store().appID(QStringLiteral("org.example.a"), QStringLiteral("A"), Base), a);
        EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);
    }

    ASSERT_TRUE(StoreProbe::run(store(), QStringLiteral("DROP TABLE events")));
    // With events and app_rules gone, every read below fails.
    ASSERT_TRUE(StoreProbe::run(store(), QStringLiteral("DROP TABLE app_rules")));
    LogCapture log;
    EXPECT_TRUE(store().awayIncidents().isEmpty());
    EXPECT_EQ(store().history(a, Sensor::mic, 9), (UsageHistory{false, false}));
    EXPECT_EQ(store().stance(a, Sensor::mic), std::nullopt);
    EXPECT_TRUE(store().activeCounts(Base).isEmpty());
    // Each of the four failing reads logs one line and returns an empty or false value.
    // activeCounts gives an empty map, not even the network zero of an empty database.
    EXPECT_EQ(log.in(QStringLiteral("store")).size(), 4);

    // One failing statement of a sequence does not stop the next ones.
    log.clear();
    usage(a, QStringLiteral("h"), Base - Hour, 1, 1);
    macState(MacState::idle, Base - Day, Base - Day + 1);
    // With events gone, deleteHistory logs one failure but still runs its later deletes.
    store().deleteHistory(Base);
    EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM net_usage"), 0);
    // The older usage hour and the finished mac state span were both removed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mac_states"), 0);
}

} // namespace
