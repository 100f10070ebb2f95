// SPDX-License-Identifier: MIT
// The statements the sensor monitor runs: its Store methods and the texts it
// runs itself through Store::run.
#include "core/store/store.h"

#include "platform/defaults.h"

namespace {
constexpr double SecondsPerDay = 86400;

const char DeleteEventsBefore[] = "DELETE FROM events WHERE started_at < ? AND ended_at IS NOT NULL";
const char DeleteMacStatesBefore[] = "DELETE FROM mac_states WHERE started_at < ? AND ended_at IS NOT NULL";
const char DeleteNetUsageBefore[] = "DELETE FROM net_usage WHERE hour < ?";
const char EndRunningEvents[] = "UPDATE events SET ended_at = started_at WHERE ended_at IS NULL";
const char EndRunningMacStates[] = "UPDATE mac_states SET ended_at = started_at WHERE ended_at IS NULL";

const char ActiveCounts[] =
    "SELECT kind, COUNT(DISTINCT app_id) FROM events WHERE kind != 'network' AND COALESCE(ended_at, 1e12) >= ? GROUP BY kind\n"
    "UNION ALL\n"
    "SELECT 'network', COUNT(DISTINCT app_id) FROM net_usage JOIN apps ON apps.id = net_usage.app_id\n"
    "WHERE hour >= ? AND bundle_id != ? AND bundle_id NOT LIKE '/%'";

const char InsertApp[] =
    "INSERT INTO apps (bundle_id, name, first_seen) VALUES (?, ?, ?) ON CONFLICT (bundle_id) DO NOTHING";
const char SelectAppID[] = "SELECT id FROM apps WHERE bundle_id = ?";

const char SelectStance[] = "SELECT stance FROM app_rules WHERE app_id = ? AND kind = ?";

const char History[] =
    "SELECT COUNT(*), COALESCE(SUM(CAST(strftime('%H', started_at, 'unixepoch', 'localtime') AS INTEGER) = ?), 0)\n"
    "FROM events WHERE app_id = ? AND kind = ?";

const char OpenMacState[] = "INSERT INTO mac_states (started_at, state) VALUES (?, ?)";

const char UploadInHour[] =
    "SELECT (SELECT SUM(bytes_out) FROM net_usage WHERE app_id = ?1 AND hour = ?2),\n"
    "       (SELECT host FROM net_usage WHERE app_id = ?1 AND hour = ?2 ORDER BY bytes_out DESC LIMIT 1)";

const char AwayIncidents[] = "events.flagged = 1 AND events.reviewed = 0 AND events.context IN ('idle', 'locked')";

const char ForgetRuling[] = "DELETE FROM app_rules WHERE kind = ? AND app_id = (SELECT id FROM apps WHERE bundle_id = ?)";
} // namespace

const char Store::insertUseEvent[] =
    "INSERT INTO events (app_id, kind, started_at, context, flagged, flag_reasons) VALUES (?, ?, ?, ?, ?, ?)";

const char Store::closeEvent[] = "UPDATE events SET ended_at = ? WHERE id = ?";

const char Store::closeMacState[] = "UPDATE mac_states SET ended_at = ? WHERE rowid = ?";

const char Store::addNetUsage[] =
    "INSERT INTO net_usage (app_id, host, hour, bytes_in, bytes_out) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT (app_id, host, hour) DO UPDATE SET bytes_in = bytes_in + excluded.bytes_in, bytes_out = bytes_out + excluded.bytes_out";

const char Store::insertUploadEvent[] =
    "INSERT INTO events (app_id, kind, started_at, ended_at, context, flagged, flag_reasons, bytes_out, remote_host)\n"
    "VALUES (?, 'network', ?, ?, ?, 1, ?, ?, ?)";

const char Store::updateUploadEvent[] = "UPDATE events SET ended_at = ?, bytes_out = ?, remote_host = ? WHERE id = ?";

const char Store::markReviewed[] =
    "UPDATE events SET reviewed = 1\n"
    "WHERE flagged = 1 AND kind = ? AND app_id = (SELECT id FROM apps WHERE bundle_id = ?)";

// The WHERE clause is not optional: without it SQLite would read ON CONFLICT
// as a join constraint of the SELECT.
const char Store::upsertRuling[] =
    "INSERT INTO app_rules (app_id, kind, stance, set_at) SELECT id, ?, ?, ? FROM apps WHERE bundle_id = ?\n"
    "ON CONFLICT (app_id, kind) DO UPDATE SET stance = excluded.stance, set_at = excluded.set_at";

void Store::repairAtLaunch(Date now, const Defaults &defaults)
{
    deleteHistory(now + keepDays(defaults) * -SecondsPerDay);
    run(QString::fromUtf8(EndRunningEvents));
    run(QString::fromUtf8(EndRunningMacStates));
}

void Store::deleteHistory(Date cutoff)
{
    // Each statement stands alone: a failure does not stop the next one.
    run(QString::fromUtf8(DeleteEventsBefore), {cutoff});
    run(QString::fromUtf8(DeleteMacStatesBefore), {cutoff});
    run(QString::fromUtf8(DeleteNetUsageBefore), {cutoff});
}

QMap<Sensor, qint64> Store::activeCounts(Date since)
{
    QMap<Sensor, qint64> counts;
    run(QString::fromUtf8(ActiveCounts), {since, since, UnattributedID},
        [&](sqlite3_stmt *s) { readSensorCount(s, counts); });
    return counts;
}

void Store::readSensorCount(sqlite3_stmt *statement, QMap<Sensor, qint64> &counts)
{
    const auto sensor = parseRaw<Sensor>(column::text(statement, 0));
    if (sensor)
        counts.insert(*sensor, column::integer(statement, 1));
}

std::optional<qint64> Store::appID(const QString &bundleID, const QString &name, Date firstSeen)
{
    // The SELECT runs even when the INSERT failed: the app may well be there.
    run(QString::fromUtf8(InsertApp), {bundleID, name, firstSeen});
    std::optional<qint64> id;
    run(QString::fromUtf8(SelectAppID), {bundleID}, [&](sqlite3_stmt *s) { id = column::integer(s, 0); });
    return id;
}

std::optional<Stance> Store::stance(qint64 appID, Sensor sensor)
{
    std::optional<Stance> result;
    run(QString::fromUtf8(SelectStance), {appID, rawString(sensor)}, [&](sqlite3_stmt *s) { readStance(s, result); });
    return result;
}

void Store::readStance(sqlite3_stmt *statement, std::optional<Stance> &stance)
{
    stance = parseRaw<Stance>(column::text(statement, 0));
}

UsageHistory Store::history(qint64 appID, Sensor sensor, qint64 hour)
{
    UsageHistory result;
    // The hour binds first: it is the first placeholder of the statement.
    run(QString::fromUtf8(History), {hour, appID, rawString(sensor)}, [&](sqlite3_stmt *s) { readHistory(s, result); });
    return result;
}

void Store::readHistory(sqlite3_stmt *statement, UsageHistory &history)
{
    history.usedBefore = column::integer(statement, 0) > 0;
    history.usedInHour = column::integer(statement, 1) > 0;
}

std::optional<qint64> Store::openMacState(MacState state, Date start)
{
    return run(QString::fromUtf8(OpenMacState), {start, rawString(state)});
}

HourUpload Store::uploadInHour(qint64 appID, Date hour)
{
    HourUpload result;
    run(QString::fromUtf8(UploadInHour), {appID, hour}, [&](sqlite3_stmt *s) { readUploadInHour(s, result); });
    return result;
}

void Store::readUploadInHour(sqlite3_stmt *statement, HourUpload &upload)
{
    upload.bytes = column::integer(statement, 0);
    upload.host = column::text(statement, 1);
}

QList<EventRecord> Store::awayIncidents()
{
    QList<EventRecord> events;
    run(eventQuery(AwayIncidents), {}, [&](sqlite3_stmt *s) { readEvent(s, events); });
    return events;
}

void Store::forgetRuling(const QString &bundleID, Sensor sensor)
{
    run(QString::fromUtf8(ForgetRuling), {rawString(sensor), bundleID});
}
