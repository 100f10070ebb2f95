// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QList>
#include <QMap>
#include <QString>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"

struct sqlite3;
struct sqlite3_stmt;
class Defaults;

// One value bound to a statement: SQL NULL, a 64-bit integer, a double or a text.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;
using SqlParams = QList<SqlValue>;
// Called once per result row; reads columns by 0-based position.
using RowReader = std::function<void(sqlite3_stmt *)>;

// Column accessors for row readers. NULL reads as 0, 0.0 or the empty text.
namespace column {
bool isNull(sqlite3_stmt *statement, int index);
qint64 integer(sqlite3_stmt *statement, int index);
double real(sqlite3_stmt *statement, int index);
QString text(sqlite3_stmt *statement, int index);
} // namespace column

// The one owner of the activity database connection. Every statement of the
// program goes through run(), which prepares, binds, steps and finalizes
// within the call and logs every failure the same way.
// Used from the main thread only; a row reader must not call back into the store.
class Store final
{
public:
    // The schema, run as one script on every open; it only creates what is missing.
    static const char SchemaScript[];

    // <user data folder>/Kivimo/kivimo.sqlite
    static QString location();

    // Opens (creating when missing) the database at path, or gives no store
    // after one "Can't open the database" line. A file that fails never gets
    // written, and no connection to it stays open.
    static std::unique_ptr<Store> open(const QString &path);

    // The days of history to keep: "keepDays" when it is 30, 90 or 365, else 90.
    static int keepDays(const Defaults &defaults);

    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Runs one statement. Gives the connection's last insert row id after a
    // statement that ran to completion, no value after any failure. Rows
    // already handed to the reader stay handed.
    std::optional<qint64> run(const QString &sql, const SqlParams &params = {}, const RowReader &reader = {});

    // --- Statements of the monitor (store_statements.cpp) ---

    // Prunes history older than the kept period, then ends at their start the
    // events and Mac states an earlier run left running.
    void repairAtLaunch(Date now, const Defaults &defaults);
    // Deletes finished events and Mac states that began before cutoff, and
    // usage hours before it. Running rows stay however old they are.
    void deleteHistory(Date cutoff);
    // Apps per sensor with an event running at or after since (all apps), and
    // apps with usage in an hour at or after since ("?" and path apps left out).
    // The network entry is always there; mic and camera only when counted.
    QMap<Sensor, qint64> activeCounts(Date since);
    // The app's row id, inserting the app first when it is new. A known app keeps
    // its first name and first-seen time.
    std::optional<qint64> appID(const QString &bundleID, const QString &name, Date firstSeen);
    std::optional<Stance> stance(qint64 appID, Sensor sensor);
    // hour: the local hour of day 0 to 23, in the process time zone.
    UsageHistory history(qint64 appID, Sensor sensor, qint64 hour);
    std::optional<qint64> openMacState(MacState state, Date start);
    HourUpload uploadInHour(qint64 appID, Date hour);
    // Flagged, unreviewed events of any kind that began while the Mac was idle or locked.
    QList<EventRecord> awayIncidents();
    // Reviewed events stay reviewed.
    void forgetRuling(const QString &bundleID, Sensor sensor);

    // Statements the monitor runs itself; parameters in binding order.
    // app id, sensor, start, context, flagged (1 or 0), reasons joined with ","
    // (an absent value when there are none) -> event row id
    static const char insertUseEvent[];
    // end, event row id
    static const char closeEvent[];
    // end, Mac-state row id
    static const char closeMacState[];
    // app id, host, hour, bytes in, bytes out; adds to the stored sums
    static const char addNetUsage[];
    // app id, start, end, context, reasons, bytes sent, remote host -> event row id
    static const char insertUploadEvent[];
    // end, bytes sent, remote host, event row id
    static const char updateUploadEvent[];
    // sensor, bundle identifier
    static const char markReviewed[];
    // sensor, stance, now, bundle identifier; no ruling for an unknown app
    static const char upsertRuling[];

    static void readSensorCount(sqlite3_stmt *statement, QMap<Sensor, qint64> &counts);
    static void readStance(sqlite3_stmt *statement, std::optional<Stance> &stance);
    static void readHistory(sqlite3_stmt *statement, UsageHistory &history);
    static void readUploadInHour(sqlite3_stmt *statement, HourUpload &upload);

    // --- The event query (store_events.cpp) ---

    // The columns readEvent reads, a condition, then the order by start.
    static QString eventQuery(const char *condition);
    // Skips a row whose kind does not parse.
    static void readEvent(sqlite3_stmt *statement, QList<EventRecord> &events);

    // --- Queries of the windows (store_queries.cpp) ---

    // Mic and camera events that ended at or after since or still run, oldest first.
    QList<EventRecord> sensorEvents(Date since);
    // Network events that began at or after since, oldest first.
    QList<EventRecord> networkEvents(Date since);
    // The hosts of one app-hour, largest total first.
    QList<HostUsage> hostUsage(const QString &bundleID, Date hour);
    // No profile for an unknown app. Hosts and bytes cover usage hours at or after since.
    std::optional<AppProfile> profile(const QString &bundleID, Date now, Date since);
    // Known apps other than "?" and path apps with no event overlapping start to end.
    qint64 quietAppCount(Date start, Date end);

    // Statements the windows run themselves; parameters in binding order.
    // since -> rows for readMacSpan
    static const char macSpansSince[];
    // no parameters -> rows for readRuling
    static const char allRulings[];
    // since -> rows for readNetHour
    static const char netHoursSince[];

    static void readHostUsage(sqlite3_stmt *statement, QList<HostUsage> &hosts);
    static void readProfile(sqlite3_stmt *statement, Date now, std::optional<AppProfile> &profile);
    static void readHostSent(sqlite3_stmt *statement, AppProfile &profile);
    static void readMacSpan(sqlite3_stmt *statement, QList<MacSpan> &spans);
    static void readRuling(sqlite3_stmt *statement, QList<Ruling> &rulings);
    static void readNetHour(sqlite3_stmt *statement, QList<NetHour> &hours);

private:
    explicit Store(sqlite3 *db);
    void logFailure(const QString &sql) const;

    sqlite3 *m_db = nullptr;
};
