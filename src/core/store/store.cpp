// SPDX-License-Identifier: MIT
#include "core/store/store.h"

#include "core/store/store_columns.h"

#include <algorithm>
#include <iterator>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include "platform/defaults.h"
#include "platform/log.h"

const char Store::SchemaScript[] =
    "PRAGMA journal_mode = WAL;\n"
    "CREATE TABLE IF NOT EXISTS apps (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  bundle_id TEXT NOT NULL UNIQUE,\n"
    "  name TEXT NOT NULL,\n"
    "  first_seen REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS events (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  app_id INTEGER NOT NULL REFERENCES apps (id),\n"
    "  kind TEXT NOT NULL CHECK (kind IN ('mic', 'camera', 'network')),\n"
    "  started_at REAL NOT NULL,\n"
    "  ended_at REAL,\n"
    "  context TEXT CHECK (context IN ('active', 'idle', 'locked')),\n"
    "  flagged INTEGER NOT NULL DEFAULT 0,\n"
    "  flag_reasons TEXT,\n"
    "  reviewed INTEGER NOT NULL DEFAULT 0,\n"
    "  bytes_out INTEGER,\n"
    "  remote_host TEXT);\n"
    "CREATE INDEX IF NOT EXISTS events_started_at ON events (started_at);\n"
    "CREATE TABLE IF NOT EXISTS mac_states (\n"
    "  started_at REAL NOT NULL,\n"
    "  ended_at REAL,\n"
    "  state TEXT NOT NULL CHECK (state IN ('idle', 'locked', 'asleep')));\n"
    "CREATE TABLE IF NOT EXISTS app_rules (\n"
    "  app_id INTEGER NOT NULL REFERENCES apps (id),\n"
    "  kind TEXT NOT NULL CHECK (kind IN ('mic', 'camera', 'network')),\n"
    "  stance TEXT NOT NULL CHECK (stance IN ('watch', 'slide')),\n"
    "  set_at REAL NOT NULL,\n"
    "  PRIMARY KEY (app_id, kind));\n"
    "CREATE TABLE IF NOT EXISTS net_usage (\n"
    "  app_id INTEGER NOT NULL REFERENCES apps (id),\n"
    "  host TEXT NOT NULL,\n"
    "  hour REAL NOT NULL,\n"
    "  bytes_in INTEGER NOT NULL DEFAULT 0,\n"
    "  bytes_out INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY (app_id, host, hour));\n"
    "CREATE INDEX IF NOT EXISTS net_usage_hour ON net_usage (hour);";

const char Store::SpeedScript[] =
    "CREATE INDEX IF NOT EXISTS events_app_kind ON events (app_id, kind, started_at);\n"
    "CREATE INDEX IF NOT EXISTS events_open_flags ON events (started_at) WHERE flagged = 1 AND reviewed = 0;\n"
    "CREATE INDEX IF NOT EXISTS events_reach ON events (COALESCE(ended_at, 1e12));\n"
    "CREATE INDEX IF NOT EXISTS net_usage_app_hour ON net_usage (app_id, hour, bytes_out);\n"
    "CREATE TABLE IF NOT EXISTS app_facts (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS net_hours (\n"
    "  hour REAL NOT NULL,\n"
    "  app_id INTEGER NOT NULL,\n"
    "  bytes_in INTEGER NOT NULL,\n"
    "  bytes_out INTEGER NOT NULL,\n"
    "  servers INTEGER NOT NULL,\n"
    "  PRIMARY KEY (hour, app_id)) WITHOUT ROWID;\n"
    "CREATE TRIGGER IF NOT EXISTS net_hours_insert AFTER INSERT ON net_usage BEGIN\n"
    "  INSERT INTO net_hours (hour, app_id, bytes_in, bytes_out, servers)\n"
    "  VALUES (NEW.hour, NEW.app_id, NEW.bytes_in, NEW.bytes_out, 1)\n"
    "  ON CONFLICT (hour, app_id) DO UPDATE SET bytes_in = bytes_in + excluded.bytes_in,\n"
    "    bytes_out = bytes_out + excluded.bytes_out, servers = servers + 1;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS net_hours_add AFTER UPDATE OF bytes_in, bytes_out ON net_usage\n"
    "WHEN NEW.app_id = OLD.app_id AND NEW.hour = OLD.hour BEGIN\n"
    "  UPDATE net_hours SET bytes_in = bytes_in + NEW.bytes_in - OLD.bytes_in,\n"
    "    bytes_out = bytes_out + NEW.bytes_out - OLD.bytes_out\n"
    "  WHERE hour = NEW.hour AND app_id = NEW.app_id;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS net_hours_move AFTER UPDATE OF app_id, hour ON net_usage\n"
    "WHEN NEW.app_id != OLD.app_id OR NEW.hour != OLD.hour BEGIN\n"
    "  UPDATE net_hours SET bytes_in = bytes_in - OLD.bytes_in, bytes_out = bytes_out - OLD.bytes_out,\n"
    "    servers = servers - 1 WHERE hour = OLD.hour AND app_id = OLD.app_id;\n"
    "  DELETE FROM net_hours WHERE hour = OLD.hour AND app_id = OLD.app_id AND servers = 0;\n"
    "  INSERT INTO net_hours (hour, app_id, bytes_in, bytes_out, servers)\n"
    "  VALUES (NEW.hour, NEW.app_id, NEW.bytes_in, NEW.bytes_out, 1)\n"
    "  ON CONFLICT (hour, app_id) DO UPDATE SET bytes_in = bytes_in + excluded.bytes_in,\n"
    "    bytes_out = bytes_out + excluded.bytes_out, servers = servers + 1;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS net_hours_delete AFTER DELETE ON net_usage BEGIN\n"
    "  UPDATE net_hours SET bytes_in = bytes_in - OLD.bytes_in, bytes_out = bytes_out - OLD.bytes_out,\n"
    "    servers = servers - 1 WHERE hour = OLD.hour AND app_id = OLD.app_id;\n"
    "  DELETE FROM net_hours WHERE hour = OLD.hour AND app_id = OLD.app_id AND servers = 0;\n"
    "END;";

static_assert(Store::LockWaitMs < 300,
              "a tick or a pull under another program's lock must not cost the GUI thread more");

namespace {
const char CommitText[] = "COMMIT";

// Failures that may take the whole transaction with them, or leave it
// holding only some of the batch's writes: the batch is then given up whole.
bool takesBatch(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        return true;
    default:
        return false;
    }
}

// A file without the sums gets the whole speed script and its sums in one
// transaction, so the sums and the triggers that keep them exist together.
const char FillNetHours[] =
    "INSERT INTO net_hours (hour, app_id, bytes_in, bytes_out, servers)\n"
    "SELECT hour, app_id, SUM(bytes_in), SUM(bytes_out), COUNT(*) FROM net_usage GROUP BY hour, app_id;";

bool hasNetHours(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'net_hours'", -1, &statement,
                       nullptr);
    const bool found = statement && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// The error message, or a null text when all went well.
QString addSpeed(sqlite3 *db)
{
    const QByteArray script = hasNetHours(db)
        ? QByteArray(Store::SpeedScript)
        : QByteArray("BEGIN IMMEDIATE;\n") + Store::SpeedScript + "\n" + FillNetHours + "\nCOMMIT;";
    if (sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return {};
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return message;
}
} // namespace

QString Store::location()
{
    static const QString path =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kivimo/kivimo.sqlite");
    return path;
}

std::unique_ptr<Store> Store::open(const QString &path)
{
    // A failure here shows up as a failed open just below.
    QDir().mkpath(QFileInfo(path).absolutePath());

    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString message;
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        // SQLite quietly falls back to read-only for a file it may not write;
        // every later insert would then fail one by one.
        message = QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY));
    } else if (rc != SQLITE_OK || sqlite3_exec(db, SchemaScript, nullptr, nullptr, nullptr) != SQLITE_OK) {
        message = QString::fromUtf8(sqlite3_errmsg(db));
    } else if (message = addSpeed(db); message.isNull()) {
        // Under WAL a commit then waits for no disk sync; the file stays
        // intact after a crash or power cut, which can lose only the last
        // transactions.
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    if (!message.isNull()) {
        qCCritical(lcStore).noquote() << QStringLiteral("Can't open the database: %1").arg(message);
        // A failed open must not keep the file open for the rest of the run.
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<Store> store(new Store(db));
    store->m_path = path;
    store->watchLock();
    store->noteSideFiles();
    return store;
}

void Store::watchLock()
{
    sqlite3_busy_handler(m_db, &Store::waitForLock, this);
}

int Store::waitForLock(void *self, int count)
{
    Store &store = *static_cast<Store *>(self);
    if (count == 0) {
        store.m_lockWaitedNowMs = 0;
        if (store.m_lockGivenUp)
            return 0;
    }
    // Short steps first: most locks (a checkpoint, a backup's step) are brief.
    static constexpr int StepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int step = StepsMs[std::min<qsizetype>(count, std::size(StepsMs) - 1)];
    const int left = LockWaitMs - store.m_lockWaitedNowMs;
    if (left <= 0) {
        store.m_lockGivenUp = true;
        return 0;
    }
    const int ms = std::min(step, left);
    sqlite3_sleep(ms);
    store.m_lockWaitedNowMs += ms;
    store.m_lockWaitedMs += ms;
    return 1;
}

void Store::noteSideFiles()
{
    m_wal = fileIdentity(m_path + QStringLiteral("-wal"));
    m_shm = fileIdentity(m_path + QStringLiteral("-shm"));
}

void Store::releaseMemory()
{
    if (m_db)
        sqlite3_db_release_memory(m_db);
}

bool Store::fileMoved()
{
    if (!m_db)
        return true;
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

bool Store::reopen()
{
    // The old connection goes first: a fresh one opened beside it would
    // share its write-ahead log, whose pages belong to the old file, and
    // write them into the new one.
    for (sqlite3_stmt *statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    m_prepared.clear();
    // Closing, the last connection would write its log into the file it
    // had and then delete the log by its name: the log of a backup moved
    // in with its database has that name now.
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_batchDepth = 0;
    m_batchOpen = false;
    m_batchLost = false;
    m_batchFailureSaid.clear();
    m_lockGivenUp = false;
    // The old file's own log and its index, still under their names (a
    // reader may hold them), would be read as the new file's. What came
    // with the new file is its own and stays.
    const std::pair<const char *, std::optional<FileIdentity>> sideFiles[] = {{"-wal", m_wal}, {"-shm", m_shm}};
    for (const auto &[suffix, identity] : sideFiles) {
        const QString name = m_path + QLatin1String(suffix);
        if (identity && fileIdentity(name) == identity)
            QFile::remove(name);
    }
    std::unique_ptr<Store> fresh = open(m_path);
    if (!fresh)
        return false;
    std::swap(m_db, fresh->m_db);
    watchLock();
    noteSideFiles();
    return true;
}

void Store::checkInBackground() const
{
    QThreadPool::globalInstance()->start([path = m_path]() {
        const std::unique_ptr<Store> store = openReadOnly(path);
        if (!store)
            return;
        QStringList found;
        // A damaged file may report a great many pages; a few say enough.
        store->run(QStringLiteral("PRAGMA quick_check(20)"), {}, [&](sqlite3_stmt *s) { found << column::text(s, 0); });
        if (found == QStringList{QStringLiteral("ok")})
            return;
        if (found.isEmpty())
            found << QString::fromUtf8(sqlite3_errmsg(store->m_db));
        qCCritical(lcStore).noquote() << QStringLiteral("The database check found problems in %1: %2")
                                             .arg(path, found.join(QStringLiteral("; ")));
    });
}

std::unique_ptr<Store> Store::openReadOnly(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_ptr<Store> store(new Store(db));
    store->m_path = path;
    return store;
}

int Store::keepDays(const Defaults &defaults)
{
    const qint64 days = defaults.integer(QStringLiteral("keepDays"));
    return (days == 30 || days == 90 || days == 365) ? static_cast<int>(days) : 90;
}

Store::Store(sqlite3 *db)
    : m_db(db)
{
}

Store::~Store()
{
    // The owner keeps the store for the life of the process; closing here
    // only matters to short-lived owners such as tests.
    for (sqlite3_stmt *statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

std::optional<qint64> Store::run(const QString &sql, const SqlParams &params, const RowReader &reader)
{
    // Only after a reopen that failed; the next look at the file tries again.
    if (!m_db) {
        failed(sql, SQLITE_CANTOPEN, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return std::nullopt;
    }
    sqlite3_stmt *statement = m_prepared.take(sql);
    int rc = SQLITE_OK;
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        rc = sqlite3_prepare_v3(m_db, text.constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    }
    if (rc == SQLITE_OK && statement) {
        // Run on its own now, a write of a batch whose transaction is gone
        // would commit alone, and the batch, written again, count it twice.
        if (batchLost() && !sqlite3_stmt_readonly(statement)) {
            m_prepared.insert(sql, statement);
            return std::nullopt;
        }
        for (int i = 0; i < params.size(); ++i) {
            const int position = i + 1;
            const SqlValue &value = params[i];
            if (const auto *n = std::get_if<qint64>(&value)) {
                sqlite3_bind_int64(statement, position, *n);
            } else if (const auto *d = std::get_if<double>(&value)) {
                sqlite3_bind_double(statement, position, *d);
            } else if (const auto *s = std::get_if<QString>(&value)) {
                const QByteArray utf8 = s->toUtf8();
                sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, position);
            }
        }
        rc = sqlite3_step(statement);
        while (rc == SQLITE_ROW) {
            if (reader)
                reader(statement);
            rc = sqlite3_step(statement);
        }
        if (rc == SQLITE_DONE) {
            // The write lock was had: another program's lock is worth
            // waiting for again.
            if (!sqlite3_stmt_readonly(statement) || !sqlite3_get_autocommit(m_db))
                m_lockGivenUp = false;
            const qint64 rowId = sqlite3_last_insert_rowid(m_db);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            m_prepared.insert(sql, statement);
            return rowId;
        }
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(statement);
    failed(sql, rc, message);
    return std::nullopt;
}

void Store::failed(const QString &sql, int code, const QString &message)
{
    // The batch's BEGIN itself, a failure that rolled its transaction back
    // (a full disk, an I/O error, a trigger's ROLLBACK), or one that may
    // have left it holding only part of the batch.
    const bool losesBatch =
        m_batchDepth > 0 && !m_batchLost && (!m_batchOpen || !m_db || sqlite3_get_autocommit(m_db) || takesBatch(code));
    if (losesBatch) {
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_batchOpen = false;
        m_batchLost = true;
    }
    // A full disk or a held lock fails every batch until it goes: it is
    // said once.
    if (losesBatch || sql == QLatin1String(CommitText)) {
        if (message == m_batchFailureSaid)
            return;
        m_batchFailureSaid = message;
    }
    logFailure(message, sql);
}

std::optional<qint64> Store::runRows(const QString &sql, const SqlParams &params, QList<QVariantList> &rows)
{
    return run(sql, params, [&](sqlite3_stmt *s) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_NULL:
                row << QVariant();
                break;
            case SQLITE_INTEGER:
                row << QVariant(column::integer(s, i));
                break;
            case SQLITE_FLOAT:
                row << QVariant(column::real(s, i));
                break;
            default:
                row << QVariant(column::text(s, i));
            }
        }
        rows << row;
    });
}

Store::Batch::Batch(Store *store)
    : m_store(store)
{
    // IMMEDIATE: the write lock is taken now, so a read inside the batch
    // cannot leave it unable to write later.
    // A BEGIN that fails (another program holds the lock) loses the batch.
    if (m_store && m_store->m_batchDepth++ == 0) {
        m_store->m_batchLost = false;
        m_store->m_batchOpen = m_store->run(QStringLiteral("BEGIN IMMEDIATE")).has_value();
    }
}

Store::Batch::~Batch()
{
    commit();
}

bool Store::Batch::commit()
{
    if (!m_store || m_done)
        return m_kept;
    m_done = true;
    Store &store = *m_store;
    m_kept = !store.m_batchLost;
    if (--store.m_batchDepth > 0)
        return m_kept;
    const bool began = store.m_batchOpen;
    store.m_batchOpen = false;
    if (m_kept && began && store.m_db && !sqlite3_get_autocommit(store.m_db)
        && !store.run(QString::fromUtf8(CommitText))) {
        m_kept = false;
        // A commit that failed may leave the transaction open; it must not
        // swallow the writes that come after it.
        if (!sqlite3_get_autocommit(store.m_db))
            sqlite3_exec(store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (m_kept)
        store.m_batchFailureSaid.clear();
    store.m_batchLost = false;
    return m_kept;
}

void Store::logFailure(const QString &message, const QString &sql) const
{
    qCCritical(lcStore).noquote() << QStringLiteral("SQL failed: %1 in %2").arg(message, sql);
}
