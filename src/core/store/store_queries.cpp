// SPDX-License-Identifier: MIT
// The queries of the windows.
#include "core/store/store.h"

#include "core/store/event_query.h"
#include "core/store/store_columns.h"

#include <algorithm>

namespace {
// Must equal the 1e12 that the SQL below puts in place of a NULL ended_at. readProfile compares
// against it exactly to tell a running event from a finished one.
constexpr double RunningEnd = 1e12;
// Usage hours are stored as the start of the hour, and adding this gives the end. For example,
// hour 7200 ends at 10800.
constexpr double SecondsPerHour = 3600;
// Caps talksTo. Because ProfileHosts sorts by bytes sent, the hosts kept are the three that
// received the most.
constexpr qsizetype TalksToHosts = 3;

// A NULL end becomes 1e12, so an event still running always passes the test against since.
// Finished events pass only if they ended at or after it.
const char SensorEvents[] = "events.kind != 'network' AND COALESCE(events.ended_at, 1e12) >= ?";
// Network events are filtered by start time, not end time like the sensor events.
const char NetworkEvents[] = "events.kind = 'network' AND events.started_at >= ?";
// Takes a bundle id and selects that app's flagged events that have not been reviewed yet.
const char OpenBustedEvents[] = "apps.bundle_id = ? AND events.flagged = 1 AND events.reviewed = 0";

// When the bundle id is unknown, the subselect gives NULL, app_id = NULL matches nothing, and
// hostUsage returns an empty list. Hosts with the most traffic in both directions come first.
const char HostsOfAppHour[] =
    "SELECT host, bytes_in, bytes_out FROM net_usage\n"
    "WHERE app_id = (SELECT id FROM apps WHERE bundle_id = ?) AND hour = ?\n"
    "ORDER BY bytes_in + bytes_out DESC";

// The query returns no row when the bundle id is not in apps. Column 1 is NULL when the app has no
// sensor events and 1e12 while any of them is running. Column 2 is the newest usage hour, or NULL.
const char ProfileApp[] =
    "SELECT apps.name,\n"
    "  (SELECT MAX(COALESCE(ended_at, 1e12)) FROM events WHERE app_id = apps.id AND kind != 'network'),\n"
    "  (SELECT MAX(hour) FROM net_usage WHERE app_id = apps.id)\n"
    "FROM apps WHERE apps.bundle_id = ?";

// Sums the bytes sent per host from a given hour on. Hosts that sent equal amounts are ordered by
// bytes received.
const char ProfileHosts[] =
    "SELECT host, SUM(bytes_out) AS sent FROM net_usage\n"
    "WHERE app_id = (SELECT id FROM apps WHERE bundle_id = ?) AND hour >= ?\n"
    "GROUP BY host ORDER BY sent DESC, SUM(bytes_in) DESC";

// Counts apps with no event overlapping the window: an event overlaps if it started at or before
// its end and ended at or after its start, with running events counted as ending at 1e12. The
// given id and bundle ids starting with '/' are left out.
const char QuietAppCount[] =
    "SELECT COUNT(*) FROM apps WHERE bundle_id != ? AND bundle_id NOT LIKE '/%' AND id NOT IN\n"
    "  (SELECT app_id FROM events WHERE started_at <= ? AND COALESCE(ended_at, 1e12) >= ?)";

// Selects spans that ended at or after since, or are still running, with the oldest start first.
const char MacSpansSince[] =
    "SELECT state, started_at, ended_at FROM mac_states WHERE COALESCE(ended_at, 1e12) >= ? ORDER BY started_at";

// Orders rows by app name without regard to case, then by kind.
const char AllRulings[] =
    "SELECT apps.bundle_id, apps.name, app_rules.kind, app_rules.stance FROM app_rules JOIN apps ON apps.id = "
    "app_rules.app_id\n"
    "ORDER BY apps.name COLLATE NOCASE, app_rules.kind";

// The sums come from net_hours, which holds per app and hour exactly the sums
// and the row count of net_usage; the top host and the Busted start are read
// as before, for the app-hours kept only.
const char NetHoursSince[] =
    "SELECT apps.bundle_id, apps.name, n.hour, n.bytes_in, n.bytes_out, n.servers,\n"
    "  (SELECT host FROM net_usage m WHERE m.app_id = n.app_id AND m.hour = n.hour ORDER BY m.bytes_out DESC LIMIT "
    "1),\n"
    "  (SELECT MIN(e.started_at) FROM events e WHERE e.app_id = n.app_id AND e.kind = 'network' AND e.flagged = 1\n"
    "          AND e.started_at >= n.hour AND e.started_at < n.hour + 3600) AS busted\n"
    "FROM net_hours n JOIN apps ON apps.id = n.app_id\n"
    "WHERE n.hour >= ? AND (n.bytes_in + n.bytes_out >= 1000000 OR busted IS NOT NULL)\n"
    "ORDER BY n.hour DESC";

// Builds the profile from the single ProfileApp row. lastSeen is the later of the last finished
// sensor end and the end of the last usage hour, capped at now.
void readProfile(sqlite3_stmt *statement, Date now, std::optional<AppProfile> &profile)
{
    AppProfile made;
    made.name = column::text(statement, 0);

    // A running event reads as the far-future end: live, but no moment seen.
    const bool hasSensorEnd = !column::isNull(statement, 1);
    // The value is used only when hasSensorEnd is true.
    const double sensorEnd = column::real(statement, 1);
    std::optional<Date> sensorTime;
    // A running event yields no sensorTime, so only finished ends set a moment.
    if (hasSensorEnd && sensorEnd < RunningEnd)
        sensorTime = sensorEnd;
    // The app is live exactly when the MAX reached 1e12, which means at least one sensor event has
    // a NULL ended_at.
    made.isLive = hasSensorEnd && sensorEnd == RunningEnd;

    // The latest usage hour counts up to its end, but never later than now.
    std::optional<Date> networkTime;
    if (!column::isNull(statement, 2))
        networkTime = std::min(now, column::real(statement, 2) + SecondsPerHour);

    // For example, sensor 38000 and network 37000 give 38000. With only one of the two, that one
    // is used; with neither, lastSeen stays empty.
    if (sensorTime && networkTime)
        made.lastSeen = std::max(*sensorTime, *networkTime);
    else
        made.lastSeen = sensorTime ? sensorTime : networkTime;
    profile = made;
}

// Runs once per ProfileHosts row. Every host adds to servers and sent, but only the first three
// rows, the largest senders, go into talksTo.
void readHostSent(sqlite3_stmt *statement, AppProfile &profile)
{
    const qint64 sent = column::integer(statement, 1);
    profile.servers += 1;
    profile.sent += sent;
    if (profile.talksTo.size() < TalksToHosts)
        profile.talksTo.append({column::text(statement, 0), sent});
}
} // namespace

QList<EventRecord> Store::sensorEvents(Date since)
{
    return readEvents(eventQuery(SensorEvents), {since});
}

QList<EventRecord> Store::networkEvents(Date since)
{
    return readEvents(eventQuery(NetworkEvents), {since});
}

// One HostUsage per net_usage row of that app and hour. The list is empty when the app is unknown.
QList<HostUsage> Store::hostUsage(const QString &bundleID, Date hour)
{
    QList<HostUsage> hosts;
    run(QString::fromUtf8(HostsOfAppHour), {bundleID, hour}, [&](sqlite3_stmt *s) {
        hosts.append({column::text(s, 0), column::integer(s, 1), column::integer(s, 2)});
    });
    return hosts;
}

// Runs three queries in order. ProfileApp decides whether a profile exists, the open flagged
// events set flag, and ProfileHosts adds host totals from since on.
std::optional<AppProfile> Store::profile(const QString &bundleID, Date now, Date since)
{
    std::optional<AppProfile> result;
    run(QString::fromUtf8(ProfileApp), {bundleID}, [&](sqlite3_stmt *s) { readProfile(s, now, result); });
    // An unknown bundle id returns here, before the other two queries run.
    if (!result)
        return std::nullopt;

    // flag becomes the last record readEvents returns for the app's unreviewed flagged events.
    const QList<EventRecord> busted = readEvents(eventQuery(OpenBustedEvents), {bundleID});
    if (!busted.isEmpty())
        result->flag = busted.last();

    run(QString::fromUtf8(ProfileHosts), {bundleID, since}, [&](sqlite3_stmt *s) { readHostSent(s, *result); });
    return result;
}

// The count stays 0 if the query yields no row.
qint64 Store::quietAppCount(Date start, Date end)
{
    qint64 count = 0;
    // Values bind in placeholder order: the excluded id first, then end compared with started_at,
    // then start compared with ended_at.
    run(QString::fromUtf8(QuietAppCount), {UnattributedID, end, start},
        [&](sqlite3_stmt *s) { count = column::integer(s, 0); });
    return count;
}

QList<MacSpan> Store::macSpansSince(Date since)
{
    return readMacSpans(QString::fromUtf8(MacSpansSince), {since});
}

// Rows whose state text does not parse are skipped. A NULL end leaves end empty, meaning the span
// is still running.
QList<MacSpan> Store::readMacSpans(const QString &sql, const SqlParams &params)
{
    QList<MacSpan> spans;
    run(sql, params, [&](sqlite3_stmt *s) {
        const auto state = parseRaw<MacState>(column::text(s, 0));
        if (!state)
            return;
        MacSpan span{*state, column::real(s, 1), std::nullopt};
        if (!column::isNull(s, 2))
            span.end = column::real(s, 2);
        spans.append(span);
    });
    return spans;
}

QList<Ruling> Store::allRulings()
{
    return readRulings(QString::fromUtf8(AllRulings));
}

// Drops any row whose kind or stance text does not parse.
QList<Ruling> Store::readRulings(const QString &sql, const SqlParams &params)
{
    QList<Ruling> rulings;
    run(sql, params, [&](sqlite3_stmt *s) {
        const auto sensor = parseRaw<Sensor>(column::text(s, 2));
        const auto stance = parseRaw<Stance>(column::text(s, 3));
        if (sensor && stance)
            rulings.append({column::text(s, 0), column::text(s, 1), *sensor, *stance});
    });
    return rulings;
}

QList<NetHour> Store::netHoursSince(Date since)
{
    return readNetHours(QString::fromUtf8(NetHoursSince), {since});
}

// Column indexes follow NetHoursSince. bustedAt is set only when a flagged network event started
// within that hour.
QList<NetHour> Store::readNetHours(const QString &sql, const SqlParams &params)
{
    QList<NetHour> hours;
    run(sql, params, [&](sqlite3_stmt *s) {
        NetHour hour;
        hour.bundleID = column::text(s, 0);
        hour.name = column::text(s, 1);
        hour.hour = column::real(s, 2);
        hour.bytesIn = column::integer(s, 3);
        hour.bytesOut = column::integer(s, 4);
        hour.servers = static_cast<int>(column::integer(s, 5));
        hour.topHost = column::text(s, 6);
        if (!column::isNull(s, 7))
            hour.bustedAt = column::real(s, 7);
        hours.append(hour);
    });
    return hours;
}
