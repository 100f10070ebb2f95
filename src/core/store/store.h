// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"
#include "platform/file_identity.h"

struct sqlite3;
struct sqlite3_stmt;
class Defaults;

// One value bound to a statement: SQL NULL, a 64-bit integer, a double or a text.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;
using SqlParams = QList<SqlValue>;

// The one owner of the activity database connection. Its SQL stays inside:
// callers use the typed operations below. Every statement goes through one
// private runner, which logs every failure the same way.
// One thread uses a store at a time: the app's own from the GUI thread, a
// StoreReader's read-only one from the reader's thread.
class Store final
{
public:
    // The schema, run as one script on every open; it only creates what is missing.
    static const char SchemaScript[];
    // Run after the schema on every open: indexes for the statements, and a
    // per-app, per-hour sum of net_usage that triggers keep up to date with
    // every write to it, whichever build writes. A file made without them
    // gains them, the sums filled from the rows already there.
    static const char SpeedScript[];

    // <user data folder>/Kivimo/kivimo.sqlite
    static QString location();

    // Opens (creating when missing) the database at path, or gives no store
    // after one "Can't open the database" line. A file that fails never gets
    // written, and no connection to it stays open.
    static std::unique_ptr<Store> open(const QString &path);

    // Runs SQLite's quick check of the file at path on a thread of its own,
    // over a read-only connection, and logs what it finds.
    void checkInBackground() const;

    // Lets go of the pages the connection keeps cached from earlier reads;
    // later reads fill the cache again.
    void releaseMemory();

    // Whether the file at the store's path is no longer the one it has open
    // (deleted, or another moved over it).
    bool fileMoved();
    // Opens what is at the path now in place of the old file, creating it
    // when missing. False when that fails: statements then fail until a
    // later reopen succeeds.
    bool reopen();

    // The days of history to keep: "keepDays" when it is 30, 90 or 365, else 90.
    static int keepDays(const Defaults &defaults);

    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Writes made while a Batch lives share one transaction, committed when
    // the outermost Batch ends. A batch is all or nothing: a statement that
    // fails on its own (a constraint) leaves the others in place, as without
    // a batch, but once the transaction is gone (it could not begin for
    // another program's lock, or a full disk, an I/O error or a trigger's
    // ROLLBACK took it), nothing more of the batch is written; its reads
    // still run. The failure is logged once, however many statements of the
    // batch it stops, and once for a run of batches that fail alike. Whoever
    // keeps row ids of those writes asks commit() and mends what it holds.
    class Batch
    {
    public:
        explicit Batch(Store *store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        // Commits now (the outermost batch only). False when the writes made
        // inside the batch are gone: it never began, a failure took its
        // transaction, or the commit failed.
        bool commit();

    private:
        Store *m_store;
        bool m_done = false;
        bool m_kept = true;
    };
    // Whether the writes of the batch in progress are gone: those made in it
    // so far are not in the database and those still to come are not run.
    bool batchLost() const { return m_batchDepth > 0 && m_batchLost; }

    // How long a statement waits in all for another program's write lock
    // (a sqlite3 shell in a transaction, a backup, a VACUUM) before it gives
    // up; a batch that gives up is lost and written again by its owner.
    // After one gives up nothing waits again until a write goes through, so
    // a tick or a usage pull costs the GUI thread at most this much.
    static constexpr int LockWaitMs = 250;

    // --- Statements of the monitor (store_statements.cpp) ---

    // Prunes history older than the kept period, then ends at their start the
    // events and Mac states an earlier run left running.
    void repairAtLaunch(Date now, const Defaults &defaults);
    // Ends at their start the events and Mac states left running, except
    // the rows given (those this run holds open), and gives how many it
    // ended. None when any of it failed (a database another process keeps
    // locked).
    std::optional<qint64> closeLeftOpen(const QList<qint64> &keepEvents = {}, const QList<qint64> &keepStates = {});
    // Deletes finished events and Mac states that began before cutoff, and
    // usage hours before it. Running rows stay however old they are.
    void deleteHistory(Date cutoff);
    // deleteHistory in slices: the events and Mac states at once (a few a
    // day), then at most `rows` usage rows (a year holds millions, seconds
    // of work). True once nothing before cutoff is left to delete, also
    // after a failure, which the log has.
    bool deleteHistorySlice(Date cutoff, int rows);
    // The latest start of a stored event, usage hour or Mac state; none in
    // an empty store.
    std::optional<Date> newestStart();
    // The first-launch date kept in the database file as well, for a home
    // whose settings cannot be saved; none until kept.
    std::optional<Date> installedAt();
    void keepInstalledAt(Date date);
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
    // False when the statement failed.
    bool closeMacState(qint64 row, Date end);
    HourUpload uploadInHour(qint64 appID, Date hour);
    // Flagged, unreviewed events of any kind that began while the Mac was idle or locked.
    QList<EventRecord> awayIncidents();
    // Reviewed events stay reviewed.
    void forgetRuling(const QString &bundleID, Sensor sensor);

    // A running mic or camera use, flagged when there are reasons -> event row id.
    std::optional<qint64> insertUseEvent(qint64 appID, Sensor sensor, Date start, MacContext context,
                                         const QList<FlagReason> &reasons);
    bool closeEvent(qint64 event, Date end);
    // Whether the row still holds the use it was inserted for (after a lost
    // write the id may be gone, or given to another use since), and if so
    // whether its end is written: no value when it does not.
    std::optional<bool> useEnded(qint64 event, const QString &bundleID, Sensor sensor, Date start);
    // Adds the bytes to the stored sums of the app, host and hour.
    bool addNetUsage(qint64 appID, const QString &host, Date hour, qint64 bytesIn, qint64 bytesOut);
    // A finished, flagged, unreviewed network event -> event row id.
    std::optional<qint64> insertUploadEvent(qint64 appID, Date start, Date end, MacContext context, FlagReason reason,
                                            qint64 bytesSent, const QString &remoteHost);
    bool updateUploadEvent(qint64 event, Date end, qint64 bytesSent, const QString &remoteHost);
    // Every flagged event of that app and sensor becomes reviewed.
    bool markReviewed(const QString &bundleID, Sensor sensor);
    // No ruling for an unknown app.
    bool upsertRuling(const QString &bundleID, Sensor sensor, Stance stance, Date now);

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
    // Mac-state spans that ended at or after since or still last, by start.
    QList<MacSpan> macSpansSince(Date since);
    // By app name regardless of letter case, then by sensor.
    QList<Ruling> allRulings();
    // App-hours at or after since that moved 1,000,000 bytes or more or had a
    // Busted upload begin in them, newest hour first.
    QList<NetHour> netHoursSince(Date since);

private:
    // Tests reach the raw runner and the row readers through this one fixture.
    friend class StoreProbe;
    // Reads on its own thread over a read-only connection.
    friend class StoreReader;
    using RowReader = std::function<void(sqlite3_stmt *)>;

    explicit Store(sqlite3 *db);
    // Opens an existing file read only, without the schema, waiting out
    // another connection's writes.
    static std::unique_ptr<Store> openReadOnly(const QString &path);

    // Binds and steps one statement, prepared once and kept while it
    // succeeds. Gives the last insert row id after a statement that ran to
    // completion, no value after any failure (the statement then finalized).
    // Rows already handed to the reader stay handed.
    std::optional<qint64> run(const QString &sql, const SqlParams &params = {}, const RowReader &reader = {});
    // run() with every row read as values: NULL as an invalid QVariant.
    std::optional<qint64> runRows(const QString &sql, const SqlParams &params, QList<QVariantList> &rows);
    // After a statement failed: what it costs the batch in progress, and its
    // one log line.
    void failed(const QString &sql, int code, const QString &message);
    void logFailure(const QString &message, const QString &sql) const;
    // SQLite's busy handler of the writing connection: waits out another
    // program's brief lock, within LockWaitMs.
    static int waitForLock(void *store, int count);
    void watchLock();
    // The write-ahead log and its index that the connection uses, as they
    // are named when it opens.
    void noteSideFiles();

    // The row readers, each over any statement that gives its columns.
    QList<EventRecord> readEvents(const QString &sql, const SqlParams &params = {});
    QList<MacSpan> readMacSpans(const QString &sql, const SqlParams &params = {});
    QList<Ruling> readRulings(const QString &sql, const SqlParams &params = {});
    QList<NetHour> readNetHours(const QString &sql, const SqlParams &params = {});

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_batchDepth = 0;
    // The outermost batch's transaction began, and then vanished with a
    // failed statement: what it held is gone.
    bool m_batchOpen = false;
    bool m_batchLost = false;
    // The message of the last lost batch logged; a batch that commits
    // clears it.
    QString m_batchFailureSaid;
    // Another program's lock was waited for in vain; no statement waits for
    // it again until a write goes through.
    bool m_lockGivenUp = false;
    int m_lockWaitedNowMs = 0;
    // Every wait for the lock so far, for the tests.
    qint64 m_lockWaitedMs = 0;
    std::optional<FileIdentity> m_wal;
    std::optional<FileIdentity> m_shm;
    // Prepared statements kept between runs, by text. One in use is taken
    // out, so a nested run of the same text prepares its own.
    QHash<QString, sqlite3_stmt *> m_prepared;
};
