// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QList>
#include <QString>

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

private:
    explicit Store(sqlite3 *db);
    void logFailure(const QString &sql) const;

    sqlite3 *m_db = nullptr;
};
