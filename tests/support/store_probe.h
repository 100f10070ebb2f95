// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include "core/store/store.h"

// The tests' one way past the store's typed operations: raw statements for
// checks the program never makes, and the row readers fed with literal rows.
class StoreProbe
{
public:
    // A file another process owns, read only, waiting out its writes.
    static std::unique_ptr<Store> openReadOnly(const QString &path) { return Store::openReadOnly(path); }

    static std::optional<qint64> run(Store &store, const QString &sql, const SqlParams &params = {})
    {
        return store.run(sql, params);
    }
    // Every row as values; NULL reads as an invalid QVariant.
    static std::optional<qint64> run(Store &store, const QString &sql, const SqlParams &params,
                                     QList<QVariantList> &rows)
    {
        return store.runRows(sql, params, rows);
    }
    static QList<QVariantList> rows(Store &store, const QString &sql, const SqlParams &params = {})
    {
        QList<QVariantList> read;
        store.runRows(sql, params, read);
        return read;
    }
    // The first column of the first row, or -1 when there is none.
    static qint64 integer(Store &store, const QString &sql, const SqlParams &params = {})
    {
        const QList<QVariantList> read = rows(store, sql, params);
        return read.isEmpty() || read[0].isEmpty() ? -1 : read[0][0].toLongLong();
    }

    // Makes the next `count` commits of the store fail the way a full disk
    // makes them fail: SQLite rolls the whole transaction back.
    static void failCommits(Store &store, int count)
    {
        failingCommits() = count;
        sqlite3_commit_hook(
            store.m_db,
            [](void *) -> int {
                if (failingCommits() <= 0)
                    return 0;
                --failingCommits();
                return 1;
            },
            nullptr);
    }
    // How long the store has waited in all for another connection's lock,
    // by its own count of the waits it asked for.
    static qint64 lockWaitedMs(const Store &store) { return store.m_lockWaitedMs; }

    static int &failingCommits()
    {
        static int count = 0;
        return count;
    }

    // What the store writes from now on: its commits, and the rows each
    // table gains, changes or loses. Takes the place of failCommits.
    struct Writes
    {
        int commits = 0;
        QHash<QString, int> rows;
    };
    static Writes &watchWrites(Store &store)
    {
        writes() = Writes();
        sqlite3_commit_hook(
            store.m_db,
            [](void *) -> int {
                ++writes().commits;
                return 0;
            },
            nullptr);
        sqlite3_update_hook(
            store.m_db,
            [](void *, int, const char *, const char *table, sqlite3_int64) {
                ++writes().rows[QString::fromUtf8(table)];
            },
            nullptr);
        return writes();
    }
    static Writes &writes()
    {
        static Writes seen;
        return seen;
    }

    static QList<EventRecord> events(Store &store, const QString &sql) { return store.readEvents(sql); }
    static QList<MacSpan> macSpans(Store &store, const QString &sql) { return store.readMacSpans(sql); }
    static QList<Ruling> rulings(Store &store, const QString &sql) { return store.readRulings(sql); }
    static QList<NetHour> netHours(Store &store, const QString &sql, const SqlParams &params = {})
    {
        return store.readNetHours(sql, params);
    }
};
