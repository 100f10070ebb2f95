// SPDX-License-Identifier: MIT
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/store/store.h"
#include "support/log_capture.h"
#include "support/memory_defaults.h"

namespace {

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

class StoreTest : public ::testing::Test
{
protected:
    QString path(const QString &relative = QStringLiteral("Kivimo/kivimo.sqlite")) const
    {
        return m_dir.filePath(relative);
    }

    QTemporaryDir m_dir;
};

TEST_F(StoreTest, SchemaScriptIsExact)
{
    EXPECT_EQ(std::strlen(Store::SchemaScript), 1401u);
    EXPECT_EQ(Store::SchemaScript[1400], ';');
}

TEST_F(StoreTest, OpenCreatesTheFolderAndEverySchemaObjectAsWritten)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);

    QStringList objects;
    store->run(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
               {}, [&](sqlite3_stmt *s) { objects << column::text(s, 0) + u' ' + column::text(s, 1); });
    EXPECT_EQ(objects,
              (QStringList{"table apps", "table events", "index events_started_at", "table mac_states",
                           "table app_rules", "table net_usage", "index net_usage_hour"}));

    // SQLite keeps each CREATE statement's own text less "IF NOT EXISTS" and the
    // semicolon; with those put back, each is a statement of the script.
    const QString script = QString::fromUtf8(Store::SchemaScript);
    int matched = 0;
    store->run(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL"), {}, [&](sqlite3_stmt *s) {
        QString sql = column::text(s, 0);
        const int space = sql.indexOf(u' ', sql.indexOf(u' ') + 1);
        sql.insert(space, QStringLiteral(" IF NOT EXISTS"));
        EXPECT_TRUE(script.contains(sql + QLatin1Char(';'))) << sql.toStdString();
        ++matched;
    });
    EXPECT_EQ(matched, 7);

    QString mode;
    store->run(QStringLiteral("PRAGMA journal_mode"), {}, [&](sqlite3_stmt *s) { mode = column::text(s, 0); });
    EXPECT_EQ(mode, u"wal");
}

TEST_F(StoreTest, ReopeningKeepsTheData)
{
    {
        auto store = Store::open(path());
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->run(QStringLiteral("INSERT INTO apps (bundle_id, name, first_seen) VALUES (?, ?, ?)"),
                               {QStringLiteral("com.example.a"), QStringLiteral("A"), 1.5}));
    }
    auto again = Store::open(path());
    ASSERT_TRUE(again);
    QStringList ids;
    again->run(QStringLiteral("SELECT bundle_id FROM apps"), {}, [&](sqlite3_stmt *s) { ids << column::text(s, 0); });
    EXPECT_EQ(ids, QStringList{"com.example.a"});
}

TEST_F(StoreTest, RunBindsEachKindAndGivesTheRowID)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->run(QStringLiteral("CREATE TABLE t (a, b, c, d, e)")));

    const QString insert = QStringLiteral("INSERT INTO t (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)");
    const auto first = store->run(insert, {qint64(9'007'199'254'740'993), 0.25, QStringLiteral("Grüße 'x'"), SqlValue{}});
    const auto second = store->run(insert, {qint64(-1)});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, *first + 1);

    QStringList rows;
    store->run(QStringLiteral("SELECT typeof(a), a, typeof(b), b, typeof(c), c, typeof(d), typeof(e) FROM t ORDER BY rowid"),
               {}, [&](sqlite3_stmt *s) {
                   QStringList row;
                   for (int i = 0; i < 8; ++i)
                       row << column::text(s, i);
                   rows << row.join(u'|');
                   if (rows.size() == 1) {
                       EXPECT_EQ(column::integer(s, 1), 9'007'199'254'740'993);
                   }
               });
    // A list shorter than the placeholders leaves the rest NULL.
    EXPECT_EQ(rows, (QStringList{"integer|9007199254740993|real|0.25|text|Grüße 'x'|null|null",
                                 "integer|-1|null||null||null|null"}));
}

TEST_F(StoreTest, AFailingStatementLogsOneLineAndGivesNoValue)
{
    auto store = Store::open(path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->run(QStringLiteral("INSERT INTO apps (bundle_id, name, first_seen) VALUES ('a', 'A', 0)")));

    struct Case
    {
        QString sql;
        SqlParams params;
        QString error;
    };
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
        int rows = 0;
        EXPECT_FALSE(store->run(c.sql, c.params, [&](sqlite3_stmt *) { ++rows; }));
        EXPECT_EQ(rows, 0);
        ASSERT_EQ(log.lines().size(), 1) << c.sql.toStdString();
        EXPECT_EQ(log.lines()[0].category, u"io.kivimo.Kivimo.store");
        EXPECT_EQ(log.lines()[0].type, QtCriticalMsg);
        EXPECT_EQ(log.lines()[0].message, QStringLiteral("SQL failed: %1 in %2").arg(c.error, c.sql));
    }

    // A failure after some rows were read: those rows stay with the reader.
    LogCapture log;
    QList<qint64> read;
    const auto result = store->run(
        QStringLiteral("SELECT CASE WHEN column1 < 3 THEN column1 ELSE abs(-9223372036854775807 - 1) END "
                       "FROM (VALUES (1), (2), (3))"),
        {}, [&](sqlite3_stmt *s) { read << column::integer(s, 0); });
    EXPECT_FALSE(result);
    EXPECT_EQ(read, (QList<qint64>{1, 2}));
    EXPECT_EQ(log.in(QStringLiteral("store")).size(), 1);

    // The store still works afterwards: every statement was finalized.
    EXPECT_TRUE(store->run(QStringLiteral("SELECT 1")));
}

TEST_F(StoreTest, AFileThatIsNoDatabaseIsNeitherOpenedNorTouched)
{
    const QString file = path(QStringLiteral("kivimo.sqlite"));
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
    EXPECT_TRUE(openFilesUnder(m_dir.path()).isEmpty()) << openFilesUnder(m_dir.path()).join(u' ').toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

TEST_F(StoreTest, AFolderThatCannotBeCreatedFailsTheOpen)
{
    QFile blocker(path(QStringLiteral("Kivimo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture log;
    EXPECT_FALSE(Store::open(path()));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].message.startsWith(u"Can't open the database: ")) << log.lines()[0].message.toStdString();
    EXPECT_TRUE(openFilesUnder(m_dir.path()).isEmpty());
}

TEST_F(StoreTest, AReadOnlyFileFailsTheOpen)
{
    { ASSERT_TRUE(Store::open(path())); }
    const QString folder = m_dir.filePath(QStringLiteral("Kivimo"));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(path(), readable));
    ASSERT_TRUE(QFile::setPermissions(folder, readable | enterable));
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), readable | enterable | QFile::WriteOwner));

    // Root may write any file, so the open runs in a child that gives up root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        LogCapture log;
        const bool opened = Store::open(path()) != nullptr;
        const bool logged = log.lines().size() == 1
            && log.lines()[0].message == u"Can't open the database: attempt to write a readonly database";
        _exit(opened ? 1 : logged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: wrong log line, 3: could not drop root";
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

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
    EXPECT_TRUE(Store::location().endsWith(u"/Kivimo/kivimo.sqlite"));
}

} // namespace
