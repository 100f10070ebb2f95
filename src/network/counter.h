// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include "link/net_usage.h"
#include "network/filter_flow.h"

// The daemon's one store of counts: turns each flow's cumulative byte counts
// into deltas and adds them to a bucket per (program path, host, clock hour)
// until the app takes them. Safe to call from any thread.
class Counter
{
public:
    // Seconds since 1970.
    using Clock = std::function<double()>;
    // The executable path of a pid, or nothing with errno-style error set.
    using PathLookup = std::function<std::optional<QString>(quint32 pid, int &error)>;

    static constexpr double RecentSeconds = 21600;
    static constexpr qsizetype MaxCachedPaths = 5000;

    explicit Counter(Clock clock = systemClock, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                     PathLookup pathLookup = procPath);

    void open(const FilterFlow &flow);
    // bytesIn and bytesOut are the flow's counts over its whole life.
    void update(const FilterFlow &flow, qint64 bytesIn, qint64 bytesOut, bool closed);
    // The buckets since the previous take as usage JSON; empty when they
    // could not be encoded.
    QByteArray take();
    QString appPath(const FilterFlow &flow);

    qsizetype cachedPathCount() const;
    qsizetype flowCount() const;

    static double systemClock();
    static std::optional<QString> procPath(quint32 pid, int &error);
    // Start of the clock hour that holds now in zone.
    static double hourStart(double now, const QTimeZone &zone);

private:
    struct Key
    {
        QString path;
        QString host;
        double hour = 0;

        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.path, key.host, key.hour);
        }
    };

    struct Sums
    {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };

    // The clock hour last computed: finding it costs more than all else
    // in an update, and it changes once an hour.
    struct HourSpan
    {
        double start = 0;
        double end = -1;
    };

    struct Flow
    {
        QString path;
        QString host;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        double seen = 0;
    };

    static HourSpan hourSpan(double now, const QTimeZone &zone);
    Flow makeFlow(const FilterFlow &flow);
    QList<NetUsage> drain(double now);
    static bool isRecent(const Flow &flow, double now);

    Clock m_clock;
    QTimeZone m_zone;
    PathLookup m_pathLookup;

    mutable std::mutex m_lock;
    QHash<QByteArray, Flow> m_flows;
    QHash<Key, Sums> m_usage;
    QHash<QByteArray, QString> m_paths;
    HourSpan m_hour;
};
