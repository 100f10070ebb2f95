// SPDX-License-Identifier: MIT
#include "core/store/store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

namespace column {
bool isNull(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_type(statement, index) == SQLITE_NULL;
}

qint64 integer(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_int64(statement, index);
}

double real(sqlite3_stmt *statement, int index)
{
    return sqlite3_column_double(statement, index);
}

QString text(sqlite3_stmt *statement, int index)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
    if (!bytes)
        return QStringLiteral("");
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, index));
}
} // namespace column

QString Store::location()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Kivimo/kivimo.sqlite");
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
    }
    if (!message.isNull()) {
        qCCritical(lcStore).noquote() << QStringLiteral("Can't open the database: %1").arg(message);
        // A failed open must not keep the file open for the rest of the run.
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::unique_ptr<Store>(new Store(db));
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
    sqlite3_close_v2(m_db);
}

std::optional<qint64> Store::run(const QString &sql, const SqlParams &params, const RowReader &reader)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), -1, &statement, nullptr);
    if (rc == SQLITE_OK && statement) {
        for (int i = 0; i < params.size(); ++i) {
            const int position = i + 1;
            const SqlValue &value = params[i];
            if (const auto *n = std::get_if<qint64>(&value)) {
                sqlite3_bind_int64(statement, position, *n);
            } else if (const auto *d = std::get_if<double>(&value)) {
                sqlite3_bind_double(statement, position, *d);
            } else if (const auto *s = std::get_if<QString>(&value)) {
                const QByteArray utf8 = s->toUtf8();
                sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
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
            const qint64 rowID = sqlite3_last_insert_rowid(m_db);
            sqlite3_finalize(statement);
            return rowID;
        }
    }
    logFailure(sql);
    sqlite3_finalize(statement);
    return std::nullopt;
}

void Store::logFailure(const QString &sql) const
{
    qCCritical(lcStore).noquote()
        << QStringLiteral("SQL failed: %1 in %2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}
