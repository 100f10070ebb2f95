// SPDX-License-Identifier: MIT
#include "year_history.h"

#include <cmath>
#include <random>

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>

QString bundleOf(int app)
{
    if (app == 0)
        return UnattributedID;
    if (app == 1)
        return QStringLiteral("/usr/bin/arecord");
    return QStringLiteral("org.example.app%1").arg(app, 2, 10, QLatin1Char('0'));
}

namespace {

// Runs one of the program's statement texts many times over one prepared
// handle: the generator writes what the monitor writes, only faster.
class Writer
{
public:
    Writer(sqlite3 *db, const char *sql)
    {
        sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    }
    ~Writer() { sqlite3_finalize(m_statement); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    Writer &bind(int position, qint64 value)
    {
        sqlite3_bind_int64(m_statement, position, value);
        return *this;
    }
    Writer &bind(int position, double value)
    {
        sqlite3_bind_double(m_statement, position, value);
        return *this;
    }
    Writer &bind(int position, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_statement, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Writer &bindNull(int position)
    {
        sqlite3_bind_null(m_statement, position);
        return *this;
    }
    void step()
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            qFatal("generator: %s", sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

void generate(const QString &path, QList<qint64> &appIDs)
{
    {
        // The store makes the schema and the apps.
        auto store = Store::open(path);
        if (!store)
            qFatal("cannot create %s", qPrintable(path));
        for (int app = 0; app < AppCount; ++app)
            appIDs << store->appID(bundleOf(app), QStringLiteral("App %1").arg(app), YearStart).value_or(-1);

        std::mt19937_64 random(1);
        auto hours = [&](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random) * HourSeconds;
        };
        const MacState states[] = {MacState::idle, MacState::locked, MacState::asleep};
        const QString close = QString::fromUtf8(Store::closeMacState);
        store->run(QStringLiteral("BEGIN"));
        for (int day = 0; day < YearDays; ++day) {
            double t = YearStart + day * DaySeconds;
            for (int i = 0; i < MacSpansPerDay; ++i) {
                t += hours(0.5, 2.5);
                const auto id = store->openMacState(states[random() % 3], t);
                store->run(close, {t + hours(0.1, 1.5), id.value_or(-1)});
            }
        }
        store->run(QStringLiteral("COMMIT"));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA cache_size = -262144; BEGIN", nullptr, nullptr, nullptr);

    std::mt19937_64 random(20261201);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    {
        Writer use(db, Store::insertUseEvent);
        Writer close(db, Store::closeEvent);
        for (int day = 0; day < YearDays; ++day) {
            const double dayStart = YearStart + day * DaySeconds;
            for (int i = 0; i < SensorEventsPerDay; ++i) {
                const int app = pick(SensorApps);
                // Mostly waking hours; a few at night.
                const double start = dayStart + (chance(0.9) ? uniform(7, 23) : uniform(0, 24)) * HourSeconds;
                const double length = std::exp(uniform(std::log(5.0), std::log(3600.0)));
                const bool away = chance(0.03);
                const QString context = away ? (chance(0.5) ? QStringLiteral("idle") : QStringLiteral("locked"))
                                             : QStringLiteral("active");
                QList<FlagReason> reasons;
                if (away)
                    reasons << FlagReason::lockedOrIdle;
                if (chance(0.01))
                    reasons << FlagReason::oddHour;
                use.bind(1, appIDs[app]).bind(2, rawString(chance(0.6) ? Sensor::mic : Sensor::camera)).bind(3, start);
                use.bind(4, context).bind(5, qint64(reasons.isEmpty() ? 0 : 1));
                if (reasons.isEmpty())
                    use.bindNull(6);
                else
                    use.bind(6, joinReasons(reasons));
                use.step();
                close.bind(1, start + length).bind(2, qint64(sqlite3_last_insert_rowid(db))).step();
            }
        }
        // One mic use still running.
        use.bind(1, appIDs[2]).bind(2, QStringLiteral("mic")).bind(3, Now - 600).bind(4, QStringLiteral("active"));
        use.bind(5, qint64(0)).bindNull(6).step();
    }
    {
        Writer upload(db, Store::insertUploadEvent);
        for (int week = 0; week < YearDays / 7; ++week) {
            for (int i = 0; i < UploadsPerWeek; ++i) {
                const double start = YearStart + (week * 7 + uniform(0, 7)) * DaySeconds;
                upload.bind(1, appIDs[2 + pick(AppCount - 2)]).bind(2, start).bind(3, start + uniform(60, 3000));
                upload.bind(4, QStringLiteral("idle")).bind(5, QStringLiteral("big_upload"));
                upload.bind(6, qint64(uniform(1e8, 5e8))).bind(7, QStringLiteral("upload.example.net")).step();
            }
        }
    }
    {
        // In time order, as the ingestion adds them: the rows of one hour lie together.
        Writer add(db, Store::addNetUsage);
        QStringList hosts;
        for (int host = 0; host < HostsPerApp; ++host)
            hosts << QStringLiteral("host%1.example.net").arg(host);
        for (double hour = YearStart; hour < Now; hour += HourSeconds) {
            for (int app = 0; app < AppCount; ++app) {
                for (const QString &host : hosts) {
                    add.bind(1, appIDs[app]).bind(2, host).bind(3, hour);
                    add.bind(4, qint64(std::exp(uniform(5, 17)))).bind(5, qint64(std::exp(uniform(4, 14)))).step();
                }
            }
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

Year::Year()
{
    const QString kept = qEnvironmentVariable("KIVIMO_BENCH_DB");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("kivimo.sqlite")) : kept;
    QElapsedTimer timer;
    timer.start();
    if (kept.isEmpty() || !QFile::exists(kept)) {
        generate(path, apps);
    } else {
        auto existing = Store::open(path);
        for (int app = 0; app < AppCount; ++app)
            apps << existing->appID(bundleOf(app), QString(), YearStart).value_or(-1);
    }
    store = Store::open(path);
    qint64 usageRows = 0;
    store->run(QStringLiteral("SELECT COUNT(*) FROM net_usage"), {},
               [&](sqlite3_stmt *s) { usageRows = column::integer(s, 0); });
    qInfo("one year of history: %lld usage rows, made in %.1f s", usageRows, timer.elapsed() / 1000.0);
}

Year &year()
{
    static Year instance;
    return instance;
}
