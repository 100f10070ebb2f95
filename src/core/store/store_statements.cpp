// SPDX-License-Identifier: MIT
// The statements the sensor monitor runs.
#include "core/store/store.h"

#include <sqlite3.h>

#include "core/store/event_query.h"
#include "core/store/store_columns.h"

#include "platform/defaults.h"

namespace {
// Turns the keepDays setting into seconds for the cutoff.
constexpr double SecondsPerDay = 86400;

// Only closed rows are deleted, so a running event survives however old its start.
const char DeleteEventsBefore[] = "DELETE FROM events WHERE started_at < ? AND ended_at IS NOT NULL";
const char DeleteMacStatesBefore[] = "DELETE FROM mac_states WHERE started_at < ? AND ended_at IS NOT NULL";
const char DeleteNetUsageBefore[] = "DELETE FROM net_usage WHERE hour < ?";
// Removes at most the given number of old usage rows per call, which keeps each call bounded.
const char DeleteNetUsageSliceBefore[] =
    "DELETE FROM net_usage WHERE rowid IN (SELECT rowid FROM net_usage WHERE hour < ? LIMIT ?)";
// Open events whose ids are in the JSON array stay open, and all others end at their start, giving
// zero length. For example, "[3,7]" keeps events 3 and 7 open. With "[]", json_each yields no rows
// and every open event is closed.
const char EndLeftOpenEvents[] =
    "UPDATE events SET ended_at = started_at WHERE ended_at IS NULL AND id NOT IN (SELECT value FROM json_each(?))";
const char EndLeftOpenMacStates[] =
    "UPDATE mac_states SET ended_at = started_at WHERE ended_at IS NULL AND rowid NOT IN (SELECT value FROM "
    "json_each(?))";
// Closes every open event, with no exceptions.
const char EndRunningEvents[] = "UPDATE events SET ended_at = started_at WHERE ended_at IS NULL";
const char EndRunningMacStates[] = "UPDATE mac_states SET ended_at = started_at WHERE ended_at IS NULL";

// The network count reads the per-hour sums: the same app-hours as net_usage,
// one row each instead of one per host.
const char ActiveCounts[] =
    "SELECT kind, COUNT(DISTINCT app_id) FROM events WHERE kind != 'network' AND COALESCE(ended_at, 1e12) >= ? GROUP "
    "BY kind\n"
    "UNION ALL\n"
    "SELECT 'network', COUNT(DISTINCT app_id) FROM net_hours JOIN apps ON apps.id = net_hours.app_id\n"
    "WHERE hour >= ? AND bundle_id != ? AND bundle_id NOT LIKE '/%'";

// Returns the largest of the newest event start, the newest usage hour and the start of the last
// inserted mac_states row, chosen by rowid rather than by start. MAX skips NULLs, so the result is
// NULL only when all three are empty.
const char NewestStart[] =
    "SELECT MAX(start) FROM (SELECT MAX(started_at) AS start FROM events UNION ALL SELECT MAX(hour) FROM net_usage\n"
    "  UNION ALL SELECT * FROM (SELECT started_at FROM mac_states ORDER BY rowid DESC LIMIT 1))";

const char SelectInstalledAt[] = "SELECT value FROM app_facts WHERE key = 'installedAt'";
// Overwrites any earlier installedAt value.
const char KeepInstalledAt[] = "INSERT OR REPLACE INTO app_facts (key, value) VALUES ('installedAt', ?)";

// On a conflict, an existing app keeps its first name and first_seen.
const char InsertApp[] =
    "INSERT INTO apps (bundle_id, name, first_seen) VALUES (?, ?, ?) ON CONFLICT (bundle_id) DO NOTHING";
const char SelectAppID[] = "SELECT id FROM apps WHERE bundle_id = ?";

const char SelectStance[] = "SELECT stance FROM app_rules WHERE app_id = ? AND kind = ?";

// Column 0 counts the app's events of that kind. Column 1 counts how many of them started in the
// given hour of local time. COALESCE turns the NULL sum over no rows into 0.
const char History[] =
    "SELECT COUNT(*), COALESCE(SUM(CAST(strftime('%H', started_at, 'unixepoch', 'localtime') AS INTEGER) = ?), 0)\n"
    "FROM events WHERE app_id = ? AND kind = ?";

const char OpenMacState[] = "INSERT INTO mac_states (started_at, state) VALUES (?, ?)";

// ?1 and ?2 are each used twice, so only two values are bound. The SUM is NULL when the hour has
// no usage rows.
const char UploadInHour[] =
    "SELECT (SELECT SUM(bytes_out) FROM net_usage WHERE app_id = ?1 AND hour = ?2),\n"
    "       (SELECT host FROM net_usage WHERE app_id = ?1 AND hour = ?2 ORDER BY bytes_out DESC LIMIT 1)";

// Selects unreviewed flagged events recorded while the Mac was idle or locked.
const char AwayIncidents[] = "events.flagged = 1 AND events.reviewed = 0 AND events.context IN ('idle', 'locked')";

const char ForgetRuling[] =
    "DELETE FROM app_rules WHERE kind = ? AND app_id = (SELECT id FROM apps WHERE bundle_id = ?)";

// flagged and flag_reasons are bound by insertUseEvent from its list of reasons.
const char InsertUseEventText[] =
    "INSERT INTO events (app_id, kind, started_at, context, flagged, flag_reasons) VALUES (?, ?, ?, ?, ?, ?)";

const char CloseEventText[] = "UPDATE events SET ended_at = ? WHERE id = ?";

// Returns a row only when the id, app, kind and start all match, so an id now holding another
// event answers nothing.
const char UseEnded[] =
    "SELECT events.ended_at IS NOT NULL FROM events JOIN apps ON apps.id = events.app_id\n"
    "WHERE events.id = ? AND apps.bundle_id = ? AND events.kind = ? AND events.started_at = ?";

const char CloseMacStateText[] = "UPDATE mac_states SET ended_at = ? WHERE rowid = ?";

// Adds to existing totals instead of replacing them. For example, 100 bytes in and then 50 bytes
// in for the same app, host and hour store 150.
const char AddNetUsageText[] =
    "INSERT INTO net_usage (app_id, host, hour, bytes_in, bytes_out) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT (app_id, host, hour) DO UPDATE SET bytes_in = bytes_in + excluded.bytes_in, bytes_out = bytes_out + "
    "excluded.bytes_out";

// Upload events are always inserted as flagged.
const char InsertUploadEventText[] =
    "INSERT INTO events (app_id, kind, started_at, ended_at, context, flagged, flag_reasons, bytes_out, remote_host)\n"
    "VALUES (?, 'network', ?, ?, ?, 1, ?, ?, ?)";

const char UpdateUploadEventText[] = "UPDATE events SET ended_at = ?, bytes_out = ?, remote_host = ? WHERE id = ?";

// Marks every flagged event of that kind for the app, not just one of them.
const char MarkReviewedText[] =
    "UPDATE events SET reviewed = 1\n"
    "WHERE flagged = 1 AND kind = ? AND app_id = (SELECT id FROM apps WHERE bundle_id = ?)";

// The WHERE clause is not optional: without it SQLite would read ON CONFLICT
// as a join constraint of the SELECT.
const char UpsertRulingText[] =
    "INSERT INTO app_rules (app_id, kind, stance, set_at) SELECT id, ?, ?, ? FROM apps WHERE bundle_id = ?\n"
    "ON CONFLICT (app_id, kind) DO UPDATE SET stance = excluded.stance, set_at = excluded.set_at";
} // namespace

// Deletes history older than keepDays, then closes every open event and state. Because deletion
// spares open rows, those rows survive and are then closed with zero length. For example, keepDays
// 30 gives a cutoff of now − 2592000.
void Store::repairAtLaunch(Date now, const Defaults &defaults)
{
    const Batch batch(this);
    deleteHistory(now + keepDays(defaults) * -SecondsPerDay);
    run(QString::fromUtf8(EndRunningEvents));
    run(QString::fromUtf8(EndRunningMacStates));
}

std::optional<qint64> Store::closeLeftOpen(const QList<qint64> &keepEvents, const QList<qint64> &keepStates)
{
    // Builds the JSON array text that json_each reads, such as "[3,7]".
    auto ids = [](const QList<qint64> &list) {
        QStringList texts;
        for (const qint64 id : list)
            texts << QString::number(id);
        return QStringLiteral("[") + texts.join(u',') + QStringLiteral("]");
    };
    Batch batch(this);
    qint64 ended = 0;
    // sqlite3_changes reports only the latest statement, so it is read right after each UPDATE,
    // before the next one runs.
    const bool events = run(QString::fromUtf8(EndLeftOpenEvents), {ids(keepEvents)}).has_value();
    if (events)
        ended += sqlite3_changes(m_db);
    const bool states = run(QString::fromUtf8(EndLeftOpenMacStates), {ids(keepStates)}).has_value();
    if (states)
        ended += sqlite3_changes(m_db);
    // Returns nothing if either UPDATE or the commit failed. Otherwise it returns the number of
    // rows closed by both.
    if (!batch.commit() || !events || !states)
        return std::nullopt;
    return ended;
}

void Store::deleteHistory(Date cutoff)
{
    // Each statement stands alone: a failure does not stop the next one.
    const Batch batch(this);
    run(QString::fromUtf8(DeleteEventsBefore), {cutoff});
    run(QString::fromUtf8(DeleteMacStatesBefore), {cutoff});
    run(QString::fromUtf8(DeleteNetUsageBefore), {cutoff});
}

// Returns true when nothing is left to delete: either fewer usage rows than the limit were
// removed, or the slice delete failed. For example, with rows 500, deleting 500 returns false and
// deleting 120 returns true.
bool Store::deleteHistorySlice(Date cutoff, int rows)
{
    const Batch batch(this);
    run(QString::fromUtf8(DeleteEventsBefore), {cutoff});
    run(QString::fromUtf8(DeleteMacStatesBefore), {cutoff});
    if (!run(QString::fromUtf8(DeleteNetUsageSliceBefore), {cutoff, rows}))
        return true;
    return sqlite3_changes(m_db) < rows;
}

// Empty only when the query's MAX came back NULL.
std::optional<Date> Store::newestStart()
{
    std::optional<Date> newest;
    run(QString::fromUtf8(NewestStart), {}, [&](sqlite3_stmt *s) {
        if (sqlite3_column_type(s, 0) != SQLITE_NULL)
            newest = column::real(s, 0);
    });
    return newest;
}

// Empty when no installedAt row exists.
std::optional<Date> Store::installedAt()
{
    std::optional<Date> date;
    run(QString::fromUtf8(SelectInstalledAt), {}, [&](sqlite3_stmt *s) { date = column::real(s, 0); });
    return date;
}

void Store::keepInstalledAt(Date date)
{
    run(QString::fromUtf8(KeepInstalledAt), {date});
}

// The placeholders bind in order: since for sensors, since for network hours, then the id left out
// of the network count. Kinds that do not parse are skipped, and sensors without a row are missing
// from the map.
QMap<Sensor, qint64> Store::activeCounts(Date since)
{
    QMap<Sensor, qint64> counts;
    run(QString::fromUtf8(ActiveCounts), {since, since, UnattributedID}, [&](sqlite3_stmt *s) {
        if (const auto sensor = parseRaw<Sensor>(column::text(s, 0)))
            counts.insert(*sensor, column::integer(s, 1));
    });
    return counts;
}

std::optional<qint64> Store::appID(const QString &bundleID, const QString &name, Date firstSeen)
{
    // The SELECT runs even when the INSERT failed: the app may well be there.
    run(QString::fromUtf8(InsertApp), {bundleID, name, firstSeen});
    std::optional<qint64> id;
    run(QString::fromUtf8(SelectAppID), {bundleID}, [&](sqlite3_stmt *s) { id = column::integer(s, 0); });
    return id;
}

// Empty when there is no rule for the pair or its text does not parse.
std::optional<Stance> Store::stance(qint64 appID, Sensor sensor)
{
    std::optional<Stance> result;
    run(QString::fromUtf8(SelectStance), {appID, rawString(sensor)},
        [&](sqlite3_stmt *s) { result = parseRaw<Stance>(column::text(s, 0)); });
    return result;
}

UsageHistory Store::history(qint64 appID, Sensor sensor, qint64 hour)
{
    UsageHistory result;
    // The hour binds first: it is the first placeholder of the statement.
    run(QString::fromUtf8(History), {hour, appID, rawString(sensor)}, [&](sqlite3_stmt *s) {
        result.usedBefore = column::integer(s, 0) > 0;
        result.usedInHour = column::integer(s, 1) > 0;
    });
    return result;
}

// start binds before state, in the order of the INSERT columns.
std::optional<qint64> Store::openMacState(MacState state, Date start)
{
    return run(QString::fromUtf8(OpenMacState), {start, rawString(state)});
}

HourUpload Store::uploadInHour(qint64 appID, Date hour)
{
    HourUpload result;
    run(QString::fromUtf8(UploadInHour), {appID, hour}, [&](sqlite3_stmt *s) {
        result.bytes = column::integer(s, 0);
        result.host = column::text(s, 1);
    });
    return result;
}

QList<EventRecord> Store::awayIncidents()
{
    return readEvents(eventQuery(AwayIncidents));
}

void Store::forgetRuling(const QString &bundleID, Sensor sensor)
{
    run(QString::fromUtf8(ForgetRuling), {rawString(sensor), bundleID});
}

// The event is flagged exactly when reasons is not empty. With no reasons, flag_reasons is stored
// as NULL.
std::optional<qint64> Store::insertUseEvent(qint64 appID, Sensor sensor, Date start, MacContext context,
                                            const QList<FlagReason> &reasons)
{
    return run(QString::fromUtf8(InsertUseEventText),
               {appID, rawString(sensor), start, rawString(context), qint64(reasons.isEmpty() ? 0 : 1),
                reasons.isEmpty() ? SqlValue{} : SqlValue{joinReasons(reasons)}});
}

bool Store::closeEvent(qint64 event, Date end)
{
    return run(QString::fromUtf8(CloseEventText), {end, event}).has_value();
}

// Empty when no event matches all four values. Otherwise it tells whether the event has an end.
std::optional<bool> Store::useEnded(qint64 event, const QString &bundleID, Sensor sensor, Date start)
{
    std::optional<bool> ended;
    run(QString::fromUtf8(UseEnded), {event, bundleID, rawString(sensor), start},
        [&](sqlite3_stmt *s) { ended = column::integer(s, 0) != 0; });
    return ended;
}

bool Store::closeMacState(qint64 row, Date end)
{
    return run(QString::fromUtf8(CloseMacStateText), {end, row}).has_value();
}

// The arguments bind in the order of the INSERT's columns.
bool Store::addNetUsage(qint64 appID, const QString &host, Date hour, qint64 bytesIn, qint64 bytesOut)
{
    return run(QString::fromUtf8(AddNetUsageText), {appID, host, hour, bytesIn, bytesOut}).has_value();
}

std::optional<qint64> Store::insertUploadEvent(qint64 appID, Date start, Date end, MacContext context,
                                               FlagReason reason, qint64 bytesSent, const QString &remoteHost)
{
    return run(QString::fromUtf8(InsertUploadEventText),
               {appID, start, end, rawString(context), rawString(reason), bytesSent, remoteHost});
}

bool Store::updateUploadEvent(qint64 event, Date end, qint64 bytesSent, const QString &remoteHost)
{
    return run(QString::fromUtf8(UpdateUploadEventText), {end, bytesSent, remoteHost, event}).has_value();
}

bool Store::markReviewed(const QString &bundleID, Sensor sensor)
{
    return run(QString::fromUtf8(MarkReviewedText), {rawString(sensor), bundleID}).has_value();
}

// When no app has that bundle id, the SELECT finds no row and nothing is written.
bool Store::upsertRuling(const QString &bundleID, Sensor sensor, Stance stance, Date now)
{
    return run(QString::fromUtf8(UpsertRulingText), {rawString(sensor), rawString(stance), now, bundleID}).has_value();
}
