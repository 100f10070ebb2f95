// SPDX-License-Identifier: MIT
// The queries of the windows: Store methods and the texts the views run themselves.
#include "core/store/store.h"

#include <algorithm>

namespace {
constexpr double RunningEnd = 1e12;
constexpr double SecondsPerHour = 3600;
constexpr qsizetype TalksToHosts = 3;

const char SensorEvents[] = "events.kind != 'network' AND COALESCE(events.ended_at, 1e12) >= ?";
const char NetworkEvents[] = "events.kind = 'network' AND events.started_at >= ?";
const char OpenBustedEvents[] = "apps.bundle_id = ? AND events.flagged = 1 AND events.reviewed = 0";

const char HostsOfAppHour[] =
    "SELECT host, bytes_in, bytes_out FROM net_usage\n"
    "WHERE app_id = (SELECT id FROM apps WHERE bundle_id = ?) AND hour = ?\n"
    "ORDER BY bytes_in + bytes_out DESC";

const char ProfileApp[] =
    "SELECT apps.name,\n"
    "  (SELECT MAX(COALESCE(ended_at, 1e12)) FROM events WHERE app_id = apps.id AND kind != 'network'),\n"
    "  (SELECT MAX(hour) FROM net_usage WHERE app_id = apps.id)\n"
    "FROM apps WHERE apps.bundle_id = ?";

const char ProfileHosts[] =
    "SELECT host, SUM(bytes_out) AS sent FROM net_usage\n"
    "WHERE app_id = (SELECT id FROM apps WHERE bundle_id = ?) AND hour >= ?\n"
    "GROUP BY host ORDER BY sent DESC, SUM(bytes_in) DESC";

const char QuietAppCount[] =
    "SELECT COUNT(*) FROM apps WHERE bundle_id != ? AND bundle_id NOT LIKE '/%' AND id NOT IN\n"
    "  (SELECT app_id FROM events WHERE started_at <= ? AND COALESCE(ended_at, 1e12) >= ?)";
} // namespace

const char Store::macSpansSince[] =
    "SELECT state, started_at, ended_at FROM mac_states WHERE COALESCE(ended_at, 1e12) >= ? ORDER BY started_at";

const char Store::allRulings[] =
    "SELECT apps.bundle_id, apps.name, app_rules.kind, app_rules.stance FROM app_rules JOIN apps ON apps.id = app_rules.app_id\n"
    "ORDER BY apps.name COLLATE NOCASE, app_rules.kind";

const char Store::netHoursSince[] =
    "SELECT apps.bundle_id, apps.name, n.hour, SUM(n.bytes_in), SUM(n.bytes_out), COUNT(*),\n"
    "  (SELECT host FROM net_usage m WHERE m.app_id = n.app_id AND m.hour = n.hour ORDER BY m.bytes_out DESC LIMIT 1),\n"
    "  (SELECT MIN(e.started_at) FROM events e WHERE e.app_id = n.app_id AND e.kind = 'network' AND e.flagged = 1\n"
    "          AND e.started_at >= n.hour AND e.started_at < n.hour + 3600) AS busted\n"
    "FROM net_usage n JOIN apps ON apps.id = n.app_id\n"
    "WHERE n.hour >= ?\n"
    "GROUP BY n.app_id, n.hour\n"
    "HAVING SUM(n.bytes_in) + SUM(n.bytes_out) >= 1000000 OR busted IS NOT NULL\n"
    "ORDER BY n.hour DESC";

QList<EventRecord> Store::sensorEvents(Date since)
{
    QList<EventRecord> events;
    run(eventQuery(SensorEvents), {since}, [&](sqlite3_stmt *s) { readEvent(s, events); });
    return events;
}

QList<EventRecord> Store::networkEvents(Date since)
{
    QList<EventRecord> events;
    run(eventQuery(NetworkEvents), {since}, [&](sqlite3_stmt *s) { readEvent(s, events); });
    return events;
}

QList<HostUsage> Store::hostUsage(const QString &bundleID, Date hour)
{
    QList<HostUsage> hosts;
    run(QString::fromUtf8(HostsOfAppHour), {bundleID, hour}, [&](sqlite3_stmt *s) { readHostUsage(s, hosts); });
    return hosts;
}

void Store::readHostUsage(sqlite3_stmt *statement, QList<HostUsage> &hosts)
{
    hosts.append({column::text(statement, 0), column::integer(statement, 1), column::integer(statement, 2)});
}

std::optional<AppProfile> Store::profile(const QString &bundleID, Date now, Date since)
{
    std::optional<AppProfile> result;
    run(QString::fromUtf8(ProfileApp), {bundleID}, [&](sqlite3_stmt *s) { readProfile(s, now, result); });
    if (!result)
        return std::nullopt;

    QList<EventRecord> busted;
    run(eventQuery(OpenBustedEvents), {bundleID}, [&](sqlite3_stmt *s) { readEvent(s, busted); });
    if (!busted.isEmpty())
        result->flag = busted.last();

    run(QString::fromUtf8(ProfileHosts), {bundleID, since}, [&](sqlite3_stmt *s) { readHostSent(s, *result); });
    return result;
}

void Store::readProfile(sqlite3_stmt *statement, Date now, std::optional<AppProfile> &profile)
{
    AppProfile made;
    made.name = column::text(statement, 0);

    // A running event reads as the far-future end: live, but no moment seen.
    const bool hasSensorEnd = !column::isNull(statement, 1);
    const double sensorEnd = column::real(statement, 1);
    std::optional<Date> sensorTime;
    if (hasSensorEnd && sensorEnd < RunningEnd)
        sensorTime = sensorEnd;
    made.isLive = hasSensorEnd && sensorEnd == RunningEnd;

    // The latest usage hour counts up to its end, but never later than now.
    std::optional<Date> networkTime;
    if (!column::isNull(statement, 2))
        networkTime = std::min(now, column::real(statement, 2) + SecondsPerHour);

    if (sensorTime && networkTime)
        made.lastSeen = std::max(*sensorTime, *networkTime);
    else
        made.lastSeen = sensorTime ? sensorTime : networkTime;
    profile = made;
}

void Store::readHostSent(sqlite3_stmt *statement, AppProfile &profile)
{
    const qint64 sent = column::integer(statement, 1);
    profile.servers += 1;
    profile.sent += sent;
    if (profile.talksTo.size() < TalksToHosts)
        profile.talksTo.append({column::text(statement, 0), sent});
}

qint64 Store::quietAppCount(Date start, Date end)
{
    qint64 count = 0;
    run(QString::fromUtf8(QuietAppCount), {UnattributedID, end, start},
        [&](sqlite3_stmt *s) { count = column::integer(s, 0); });
    return count;
}

void Store::readMacSpan(sqlite3_stmt *statement, QList<MacSpan> &spans)
{
    const auto state = parseRaw<MacState>(column::text(statement, 0));
    if (!state)
        return;
    MacSpan span{*state, column::real(statement, 1), std::nullopt};
    if (!column::isNull(statement, 2))
        span.end = column::real(statement, 2);
    spans.append(span);
}

void Store::readRuling(sqlite3_stmt *statement, QList<Ruling> &rulings)
{
    const auto sensor = parseRaw<Sensor>(column::text(statement, 2));
    const auto stance = parseRaw<Stance>(column::text(statement, 3));
    if (!sensor || !stance)
        return;
    rulings.append({column::text(statement, 0), column::text(statement, 1), *sensor, *stance});
}

void Store::readNetHour(sqlite3_stmt *statement, QList<NetHour> &hours)
{
    NetHour hour;
    hour.bundleID = column::text(statement, 0);
    hour.name = column::text(statement, 1);
    hour.hour = column::real(statement, 2);
    hour.bytesIn = column::integer(statement, 3);
    hour.bytesOut = column::integer(statement, 4);
    hour.servers = static_cast<int>(column::integer(statement, 5));
    hour.topHost = column::text(statement, 6);
    if (!column::isNull(statement, 7))
        hour.bustedAt = column::real(statement, 7);
    hours.append(hour);
}
