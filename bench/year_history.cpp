// SPDX-License-Identifier: MIT
#include "year_history.h"

#include <cmath>
#include <random>

#include <QElapsedTimer>
#include <QFile>

#include "support/store_probe.h"

// Each app number maps to one fixed identifier: 0 is UnattributedID, 1 an absolute executable
// path, and any other number a two-digit zero-padded bundle identifier, so 7 gives
// "org.example.app07". Both generate and Year call it, so a reused database looks up the same
// identifiers it was written with.
QString bundleOf(int app)
{
    if (app == 0)
        return UnattributedID;
    if (app == 1)
        return QStringLiteral("/usr/bin/arecord");
    return QStringLiteral("org.example.app%1").arg(app, 2, 10, QLatin1Char('0'));
}

namespace {

// Fills appIDs in app order, so appIDs[n] belongs to bundleOf(n). An app whose identifier the
// store cannot give is stored as -1.
void generate(const QString &path, QList<qint64> &appIDs)
{
    // The store makes the schema and the apps, and writes the year with the
    // program's own statements, in one batch.
    auto store = Store::open(path);
    if (!store)
        qFatal("cannot create %s", qPrintable(path));
    // In SQLite a negative cache_size is a size in kibibytes rather than in pages, which gives the
    // bulk writes below a large page cache.
    StoreProbe::run(*store, QStringLiteral("PRAGMA cache_size = -262144"));
    // The batch lives until generate returns, so every write below falls inside it.
    const Store::Batch batch(store.get());
    for (int app = 0; app < AppCount; ++app)
        appIDs << store->appID(bundleOf(app), QStringLiteral("App %1").arg(app), YearStart).value_or(-1);

    {
        // The Mac states have their own generator and seed, so changing how the states are drawn
        // leaves the sensor, upload and usage rows below unchanged.
        std::mt19937_64 random(1);
        auto hours = [&](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random) * HourSeconds;
        };
        const MacState states[] = {MacState::idle, MacState::locked, MacState::asleep};
        for (int day = 0; day < YearDays; ++day) {
            // t moves forward 0.5 to 2.5 h before each span, so eight spans move it at most 20 h
            // and the last one ends no later than 21.5 h into its day.
            double t = YearStart + day * DaySeconds;
            for (int i = 0; i < MacSpansPerDay; ++i) {
                t += hours(0.5, 2.5);
                const auto id = store->openMacState(states[random() % 3], t);
                store->closeMacState(id.value_or(-1), t + hours(0.1, 1.5));
            }
        }
    }

    // A fixed seed makes every generation write the same rows, so runs of the benchmarks can be
    // compared.
    std::mt19937_64 random(20261201);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    for (int day = 0; day < YearDays; ++day) {
        const double dayStart = YearStart + day * DaySeconds;
        for (int i = 0; i < SensorEventsPerDay; ++i) {
            // Only the first SensorApps identifiers use the sensors, and these include the
            // unattributed one and the path one.
            const int app = pick(SensorApps);
            // Mostly waking hours; a few at night.
            const double start = dayStart + (chance(0.9) ? uniform(7, 23) : uniform(0, 24)) * HourSeconds;
            // Lengths are log-uniform between 5 s and 1 h, so short uses are common. For example,
            // the midpoint of the two logs gives exp((ln 5 + ln 3600) / 2) = sqrt(18000), about
            // 134 s.
            const double length = std::exp(uniform(std::log(5.0), std::log(3600.0)));
            // About 3% of the events happen away from the Mac, split evenly between idle and
            // locked, and each one carries lockedOrIdle. The 1% oddHour flag is drawn apart from
            // the start hour.
            const bool away = chance(0.03);
            const MacContext context =
                away ? (chance(0.5) ? MacContext::idle : MacContext::locked) : MacContext::active;
            QList<FlagReason> reasons;
            if (away)
                reasons << FlagReason::lockedOrIdle;
            if (chance(0.01))
                reasons << FlagReason::oddHour;
            const Sensor sensor = chance(0.6) ? Sensor::mic : Sensor::camera;
            const auto id = store->insertUseEvent(appIDs[app], sensor, start, context, reasons);
            store->closeEvent(id.value_or(-1), start + length);
        }
    }
    // One mic use still running.
    store->insertUseEvent(appIDs[2], Sensor::mic, Now - 600, MacContext::active, {});

    // 365 / 7 gives 52 whole weeks, so the year's last day gets no uploads.
    for (int week = 0; week < YearDays / 7; ++week) {
        for (int i = 0; i < UploadsPerWeek; ++i) {
            const double start = YearStart + (week * 7 + uniform(0, 7)) * DaySeconds;
            // The offset of 2 skips the unattributed app and the path app, so uploads come only
            // from bundle-identified apps.
            const qint64 app = appIDs[2 + pick(AppCount - 2)];
            const double end = start + uniform(60, 3000);
            store->insertUploadEvent(app, start, end, MacContext::idle, FlagReason::bigUpload,
                                     qint64(uniform(1e8, 5e8)), QStringLiteral("upload.example.net"));
        }
    }

    // In time order, as the ingestion adds them: the rows of one hour lie together.
    QStringList hosts;
    for (int host = 0; host < HostsPerApp; ++host)
        hosts << QStringLiteral("host%1.example.net").arg(host);
    // Every hour of the year gets one row per app and host: 8760 hours × 30 apps × 10 hosts =
    // 2,628,000 rows.
    for (double hour = YearStart; hour < Now; hour += HourSeconds) {
        for (int app = 0; app < AppCount; ++app) {
            for (const QString &host : hosts) {
                // Byte counts are log-uniform, from about e^5 ≈ 148 to e^17 ≈ 24 million bytes in.
                const auto bytesIn = qint64(std::exp(uniform(5, 17)));
                store->addNetUsage(appIDs[app], host, hour, bytesIn, qint64(std::exp(uniform(4, 14))));
            }
        }
    }
}

} // namespace

Year::Year()
{
    const QString kept = qEnvironmentVariable("KIVIMO_BENCH_DB");
    // Without the variable, the database sits in the temporary dir member. That dir is removed
    // with the Year object, so nothing outlives the run.
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("kivimo.sqlite")) : kept;
    QElapsedTimer timer;
    timer.start();
    // A kept path that does not exist yet is generated once and then reused on later runs.
    if (kept.isEmpty() || !QFile::exists(kept)) {
        generate(path, apps);
    } else {
        // Only the identifiers are looked up, with an empty name, and this handle is released when
        // the block ends.
        auto existing = Store::open(path);
        for (int app = 0; app < AppCount; ++app)
            apps << existing->appID(bundleOf(app), QString(), YearStart).value_or(-1);
    }
    // The benchmarks get a fresh handle that is not the one that wrote the data, because
    // generate's store is destroyed when generate returns.
    store = Store::open(path);
    const qint64 usageRows = StoreProbe::integer(*store, QStringLiteral("SELECT COUNT(*) FROM net_usage"));
    qInfo("one year of history: %lld usage rows, made in %.1f s", usageRows, timer.elapsed() / 1000.0);
}

Year &year()
{
    // A function-local static, so the year is built on the first call only, and that first call
    // also pays the time it takes.
    static Year instance;
    return instance;
}
