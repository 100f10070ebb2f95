// SPDX-License-Identifier: MIT
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/store/store.h"
#include "support/log_capture.h"
#include "support/memory_defaults.h"
#include "support/store_probe.h"

namespace {

// Reads each entry of /proc/self/fd as a symlink and keeps the targets under dir, listing every
// file this process still has open there. System is included so links to special files are listed
// as well.
QStringList openFilesUnder(const QString &dir)
{
    QStringList result;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(dir))
            result << target;
    }
    return result;
}

// Each test gets its own temporary folder, which is removed with the fixture.
class StoreTest : public ::testing::Test
{
protected:
    // The default path puts the database in a Kivimo subfolder that does not exist yet, so open
    // has to create it.
    QString path(const QString &relative = QStringLiteral("Kivimo/kivimo.sqlite")) const
    {
        return m_dir.filePath(relative);
    }

    QTemporaryDir m_dir;
};

TEST_F(StoreTest, SchemaScriptIsExact)
{
    // Written out statement by statement, so a change to any byte shows.
    const QStringList statements{
        "PRAGMA journal_mode = WAL;",
        "CREATE TABLE IF NOT EXISTS apps (\n  id INTEGER PRIMARY KEY,\n  bundle_id TEXT NOT NULL UNIQUE,\n"
        "  name TEXT NOT NULL,\n  first_seen REAL NOT NULL);",
        "CREATE TABLE IF NOT EXISTS events (\n  id INTEGER PRIMARY KEY,\n  app_id INTEGER NOT NULL REFERENCES apps "
        "(id),\n"
        "  kind TEXT NOT NULL CHECK (kind IN ('mic', 'camera', 'network')),\n  started_at REAL NOT NULL,\n"
        "  ended_at REAL,\n  context TEXT CHECK (context IN ('active', 'idle', 'locked')),\n"
        "  flagged INTEGER NOT NULL DEFAULT 0,\n  flag_reasons TEXT,\n  reviewed INTEGER NOT NULL DEFAULT 0,\n"
        "  bytes_out INTEGER,\n  remote_host TEXT);",
        "CREATE INDEX IF NOT EXISTS events_started_at ON events (started_at);",
        "CREATE TABLE IF NOT EXISTS mac_states (\n  started_at REAL NOT NULL,\n  ended_at REAL,\n"
        "  state TEXT NOT NULL CHECK (state IN ('idle', 'locked', 'asleep')));",
        "CREATE TABLE IF NOT EXISTS app_rules (\n  app_id INTEGER NOT NULL REFERENCES apps (id),\n"
        "  kind TEXT NOT NULL CHECK (kind IN ('mic', 'camera', 'network')),\n"
        "  stance TEXT NOT NULL CHECK (stance IN ('watch', 'slide')),\n  set_at REAL NOT NULL,\n"
        "  PRIMARY KEY (app_id, kind));",
        "CREATE TABLE IF NOT EXISTS net_usage (\n  app_id INTEGER NOT NULL REFERENCES apps (id),\n"
        "  host TEXT NOT NULL,\n  hour REAL NOT NULL,\n  bytes_in INTEGER NOT NULL DEFAULT 0,\n"
        "  bytes_out INTEGER NOT NULL DEFAULT 0,\n  PRIMARY KEY (app_id, host, hour));",
        "CREATE INDEX IF NOT EXISTS net_usage_hour ON net_usage (hour);",
    };
    // The statements are joined by single newlines, with none after the last.
    EXPECT_EQ(QString::fromUtf8(Store::SchemaScript), statements.join(u'\n'));
    // The byte length is checked as well as the text.
    EXPECT_EQ(std::strlen(Store::SchemaScript), 1401u);
}

TEST_F(StoreTest, OpenCreatesTheFolderAndEverySchemaObjectAsWritten)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);

    QStringList objects;
    // sqlite_master in rowid order lists objects in creation order. Names starting with sqlite_
    // are SQLite's own, such as autoindexes for UNIQUE and composite keys, and are left out.
    for (const QVariantList &row : StoreProbe::rows(
             *store,
             QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")))
        objects << row[0].toString() + u' ' + row[1].toString();
    // The first seven objects come from SchemaScript; the check below finds the text of the rest
    // in SpeedScript.
    EXPECT_EQ(objects,
              (QStringList{"table apps", "table events", "index events_started_at", "table mac_states",
                           "table app_rules", "table net_usage", "index net_usage_hour", "index events_app_kind",
                           "index events_open_flags", "index events_reach", "index net_usage_app_hour",
                           "table app_facts", "table net_hours", "trigger net_hours_insert", "trigger net_hours_add",
                           "trigger net_hours_move", "trigger net_hours_delete"}));

    // SQLite keeps each CREATE statement's own text less "IF NOT EXISTS" and the
    // semicolon; with those put back, each is a statement of the script.
    const QString script = QString::fromUtf8(Store::SchemaScript) + u'\n' + QString::fromUtf8(Store::SpeedScript);
    int matched = 0;
    for (const QVariantList &row :
         StoreProbe::rows(*store, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL"))) {
        QString sql = row[0].toString();
        // Finds the space after the second word. For "CREATE TABLE apps (" that is index 12, which
        // gives "CREATE TABLE IF NOT EXISTS apps (" as written in the script; triggers split after
        // "CREATE TRIGGER" the same way.
        const int space = sql.indexOf(u' ', sql.indexOf(u' ') + 1);
        sql.insert(space, QStringLiteral(" IF NOT EXISTS"));
        EXPECT_TRUE(script.contains(sql + QLatin1Char(';'))) << sql.toStdString();
        ++matched;
    }
    // All 17 objects listed above have stored SQL, and each was matched.
    EXPECT_EQ(matched, 17);

    // WAL mode is stored in the file, and SQLite reports it in lowercase.
    EXPECT_EQ(StoreProbe::rows(*store, QStringLiteral("PRAGMA journal_mode")),
              (QList<QVariantList>{{QStringLiteral("wal")}}));
}

TEST_F(StoreTest, ReopeningKeepsTheData)
{
    {
        auto store = Store::open(path());
        ASSERT_TRUE(store);
        // appID gives an optional id; an empty one would mean the insert failed.
        ASSERT_TRUE(store->appID(QStringLiteral("com.example.a"), QStringLiteral("A"), 1.5));
    }
    auto again = Store::open(path());
    ASSERT_TRUE(again);
    // The values come back from the file written by the first, now destroyed store, with
    // first_seen still the real 1.5.
    EXPECT_EQ(StoreProbe::rows(*again, QStringLiteral("SELECT bundle_id, name, first_seen FROM apps")),
              (QList<QVariantList>{{QStringLiteral("com.example.a"), QStringLiteral("A"), 1.5}}));
}

TEST_F(StoreTest, RunBindsEachKindAndGivesTheRowID)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(StoreProbe::run(*store, QStringLiteral("CREATE TABLE t (a, b, c, d, e)")));

    const QString insert = QStringLiteral("INSERT INTO t (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)");
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it reaches the table intact only
    // if qint64 binds as a 64-bit integer. SqlValue{} binds NULL, and e gets no value.
    const auto first =
        StoreProbe::run(*store, insert, {qint64(9'007'199'254'740'993), 0.25, QStringLiteral("Grüße 'x'"), SqlValue{}});
    const auto second = StoreProbe::run(*store, insert, {qint64(-1)});
    ASSERT_TRUE(first && second);
    // run gives the inserted rowid, so the second is the first plus one.
    EXPECT_EQ(*second, *first + 1);

    QStringList rows;
    const QList<QVariantList> read = StoreProbe::rows(
        *store,
        QStringLiteral("SELECT typeof(a), a, typeof(b), b, typeof(c), c, typeof(d), typeof(e) FROM t ORDER BY rowid"));
    for (const QVariantList &row : read) {
        QStringList texts;
        for (const QVariant &value : row)
            texts << value.toString();
        rows << texts.join(u'|');
    }
    ASSERT_FALSE(read.isEmpty());
    // The integer column is also read back as a number, not only as text.
    EXPECT_EQ(read[0][1].toLongLong(), 9'007'199'254'740'993);
    // A list shorter than the placeholders leaves the rest NULL.
    EXPECT_EQ(rows,
              (QStringList{"integer|9007199254740993|real|0.25|text|Grüße 'x'|null|null",
                           "integer|-1|null||null||null|null"}));
}

TEST_F(StoreTest, AFailingStatementLogsOneLineAndGivesNoValue)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(
        StoreProbe::run(*store, QStringLiteral("INSERT INTO apps (bundle_id, name, first_seen) VALUES ('a', 'A', 0)")));

    struct Case
    {
        QString sql;
        SqlParams params;
        QString error;
    };
    // Each case gives the SQLite message that the log line must carry as "SQL failed: <message> in
    // <sql>".
    const Case cases[] = {
        {QStringLiteral("SELEC 1"), {}, QStringLiteral("near \"SELEC\": syntax error")},
        {QStringLiteral("INSERT INTO events (app_id, kind, started_at) VALUES (1, ?, 0)"),
         {QStringLiteral("Mic")},
         QStringLiteral("CHECK constraint failed: kind IN ('mic', 'camera', 'network')")},
        {QStringLiteral("INSERT INTO apps (bundle_id, name, first_seen) VALUES (?, 'B', 0)"),
         {QStringLiteral("a")},
         QStringLiteral("UNIQUE constraint failed: apps.bundle_id")},
        {QStringLiteral("SELECT * FROM missing"), {}, QStringLiteral("no such table: missing")},
    };
    for (const Case &c : cases) {
        LogCapture log;
        QList<QVariantList> rows;
        // This overload collects rows, and it must leave the list empty when the statement fails
        // before any row.
        EXPECT_FALSE(StoreProbe::run(*store, c.sql, c.params, rows));
        EXPECT_TRUE(rows.isEmpty());
        ASSERT_EQ(log.lines().size(), 1) << c.sql.toStdString();
        EXPECT_EQ(log.lines()[0].category, u"io.kivimo.Kivimo.store");
        EXPECT_EQ(log.lines()[0].type, QtCriticalMsg);
        EXPECT_EQ(log.lines()[0].message, QStringLiteral("SQL failed: %1 in %2").arg(c.error, c.sql));
    }

    // A failure after some rows were read: those rows stay with the reader.
    LogCapture log;
    QList<QVariantList> read;
    // abs of the smallest 64-bit integer overflows, so SQLite fails on the third row after it has
    // already returned 1 and 2.
    const auto result = StoreProbe::run(
        *store,
        QStringLiteral("SELECT CASE WHEN column1 < 3 THEN column1 ELSE abs(-9223372036854775807 - 1) END "
                       "FROM (VALUES (1), (2), (3))"),
        {}, read);
    EXPECT_FALSE(result);
    EXPECT_EQ(read, (QList<QVariantList>{{qint64(1)}, {qint64(2)}}));
    EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);

    // The store still works afterwards: every statement was finalized.
    EXPECT_TRUE(StoreProbe::run(*store, QStringLiteral("SELECT 1")));
}

TEST_F(StoreTest, ABatchKeepsAllItsWritesOrNone)
{
    struct Case
    {
        const char *name;
        // Makes the second of three inserts fail.
        const char *fault;
        bool kept;
        qint64 rows;
    };
    const Case cases[] = {
        // The statement alone fails: the others stay, as without a batch.
        {"a constraint",
         "CREATE TRIGGER fault BEFORE INSERT ON apps WHEN NEW.bundle_id = 'b'\n"
         "BEGIN SELECT RAISE(ABORT, 'injected'); END",
         true, 2},
        // The transaction goes with it: nothing of the batch stays, and
        // the third insert, run on its own, would commit alone.
        {"a rollback",
         "CREATE TRIGGER fault BEFORE INSERT ON apps WHEN NEW.bundle_id = 'b'\n"
         "BEGIN SELECT RAISE(ROLLBACK, 'injected'); END",
         false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The -wal and -shm files are removed too, so each case opens a new, empty database.
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
        auto store = Store::open(path());
        ASSERT_TRUE(store);
        ASSERT_TRUE(StoreProbe::run(*store, QString::fromUtf8(c.fault)));
        LogCapture log;
        bool kept = false;
        {
            // Inserts made while batch lives share one transaction; commit reports whether they
            // were kept.
            Store::Batch batch(store.get());
            for (const char *bundleID : {"a", "b", "c"})
                store->appID(QString::fromUtf8(bundleID), QStringLiteral("App"), 0);
            // RAISE(ABORT) fails only its own statement, so the batch holds on; RAISE(ROLLBACK)
            // ends the whole transaction, and batchLost turns true.
            EXPECT_EQ(store->batchLost(), !c.kept);
            // Reads still run in a lost batch.
            EXPECT_TRUE(StoreProbe::run(*store, QStringLiteral("SELECT 1")));
            kept = batch.commit();
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(StoreProbe::integer(*store, QStringLiteral("SELECT COUNT(*) FROM apps")), c.rows);
        // In both cases there is exactly one store line, the failed insert of b.
        EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);
        // The next batch is a batch of its own.
        {
            // This batch ends without commit, yet the count below shows that d stays.
            const Store::Batch batch(store.get());
            store->appID(QStringLiteral("d"), QStringLiteral("App"), 0);
        }
        EXPECT_EQ(StoreProbe::integer(*store, QStringLiteral("SELECT COUNT(*) FROM apps")), c.rows + 1);
    }
}

TEST_F(StoreTest, AFileThatIsNoDatabaseIsNeitherOpenedNorTouched)
{
    const QString file = path(QStringLiteral("kivimo.sqlite"));
    // The text is repeated into a file of several kilobytes, so SQLite has real content to read
    // and reject.
    const QByteArray content = QByteArray("This is the user's own file, not a database.\n").repeated(200);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    LogCapture log;
    EXPECT_FALSE(Store::open(file));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].message, u"Can't open the database: file is not a database");
    EXPECT_EQ(log.lines()[0].category, u"io.kivimo.Kivimo.store");
    // No descriptor under the folder is left open after the failed open.
    EXPECT_TRUE(openFilesUnder(m_dir.path()).isEmpty()) << openFilesUnder(m_dir.path()).join(u' ').toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are unchanged and no -wal file was made beside the file.
    EXPECT_EQ(f.readAll(), content);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

TEST_F(StoreTest, AFolderThatCannotBeCreatedFailsTheOpen)
{
    // A plain file named Kivimo stands where the folder must go, so creating the folder fails.
    QFile blocker(path(QStringLiteral("Kivimo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    EXPECT_FALSE(Store::open(path()));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].message.startsWith(u"Can't open the database: "))
        << log.lines()[0].message.toStdString();
    // Nothing under the folder is left open after the failure either.
    EXPECT_TRUE(openFilesUnder(m_dir.path()).isEmpty());
}

TEST_F(StoreTest, AReadOnlyFileFailsTheOpen)
{
    {
        ASSERT_TRUE(Store::open(path()));
    }
    const QString folder = m_dir.filePath(QStringLiteral("Kivimo"));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The database file, its folder and the temporary folder all lose write access, leaving SQLite
    // nowhere to write. The temporary folder keeps owner write so it can still be removed.
    ASSERT_TRUE(QFile::setPermissions(path(), readable));
    ASSERT_TRUE(QFile::setPermissions(folder, readable | enterable));
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), readable | enterable | QFile::WriteOwner));

    // Root may write any file, so the open runs in a child that gives up root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is set first, because after setuid gives up root the process could no longer
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        LogCapture log;
        const bool opened = Store::open(path()) != nullptr;
        const bool logged = log.lines().size() == 1
            && log.lines()[0].message == u"Can't open the database: attempt to write a readonly database";
        // The child reports through its exit code alone, and _exit ends it without running the
        // cleanup it copied from the parent.
        _exit(opened ? 1 : logged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: wrong log line, 3: could not drop root";
    // Owner write returns to the folder so the temporary folder can delete its contents.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only 30, 90 and 365 are accepted, including as text such as "365"; a missing value or any other
// value falls back to 90.
TEST(StoreKeepDays, OnlyThirtyNinetyOrAYear)
{
    const struct
    {
        QVariant stored;
        int expected;
    } cases[] = {
        {QVariant(), 90},
        {QVariant(30), 30},
        {QVariant(90), 90},
        {QVariant(365), 365},
        {QVariant(7), 90},
        {QVariant(-1), 90},
        {QVariant(QStringLiteral("365")), 365},
        {QVariant(QStringLiteral("a year")), 90},
    };
    for (const auto &c : cases) {
        MemoryDefaults defaults;
        if (c.stored.isValid())
            defaults.setValue(QStringLiteral("keepDays"), c.stored);
        EXPECT_EQ(Store::keepDays(defaults), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(StoreLocation, IsInTheUserDataFolder)
{
    // Only the end is checked, since the user data folder depends on the environment.
    EXPECT_TRUE(Store::location().endsWith(u"/Kivimo/kivimo.sqlite"));
}

} // namespace
