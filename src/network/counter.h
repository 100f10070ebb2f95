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
#include "network/login_defs.h"
#include "network/usage_taker.h"

// The daemon's one store of counts: turns each flow's cumulative byte counts
// into deltas and adds them to a bucket per (program path, host, clock hour)
// and owning uid until the app of that user takes them. The counts of system
// accounts (uids below the first regular uid) and of flows whose owner is
// unknown go to administrators. Safe to call from any thread.
class Counter
{
public:
    // Seconds since 1970.
    using Clock = std::function<double()>;
    // The executable path of a pid, or nothing with errno-style error set;
    // version is the audit token's, which may fix the program the pid ran
    // when its flow began (0: whatever the pid runs now).
    using PathLookup = std::function<std::optional<QString>(quint32 pid, quint32 version, int &error)>;

    static constexpr double RecentSeconds = 21600;
    static constexpr qsizetype MaxCachedPaths = 5000;
    // Counts of a user whose app never takes them are dropped after a week,
    // so they cannot pile up without end.
    static constexpr double UntakenSeconds = 7 * 24 * 3600;

    explicit Counter(Clock clock = systemClock, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                     PathLookup pathLookup = currentPath, quint32 firstRegularUid = DefaultFirstRegularUid);

    void open(const FilterFlow &flow);
    // bytesIn and bytesOut are the flow's counts over its whole life.
    void update(const FilterFlow &flow, qint64 bytesIn, qint64 bytesOut, bool closed);
    // The buckets of taker's share since its share was last taken, as usage
    // JSON; empty when they could not be encoded. Each count goes to one
    // taker only, and other shares stay for their owners.
    QByteArray take(const UsageTaker &taker);
    // Every owner's buckets: for callers inside the daemon, never for a peer.
    QByteArray take();
    QString appPath(const FilterFlow &flow);

    qsizetype cachedPathCount() const;
    qsizetype flowCount() const;

    static double systemClock();
    static std::optional<QString> procPath(quint32 pid, int &error);
    // procPath, whatever the version.
    static std::optional<QString> currentPath(quint32 pid, quint32 version, int &error);
    // Start of the clock hour that holds now in zone.
    static double hourStart(double now, const QTimeZone &zone);

private:
    // A uid no account has: the owner of flows whose owner is unknown.
    static constexpr quint32 UnknownOwner = 0xffffffff;

    struct Key
    {
        quint32 owner = UnknownOwner;
        QString path;
        QString host;
        double hour = 0;

        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.owner, key.path, key.host, key.hour);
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
        quint32 owner = UnknownOwner;
        QString path;
        QString host;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        double seen = 0;
    };

    static HourSpan hourSpan(double now, const QTimeZone &zone);
    Flow makeFlow(const FilterFlow &flow);
    bool mayTake(const UsageTaker &taker, quint32 owner) const;
    QList<NetUsage> drain(double now, const std::function<bool(quint32 owner)> &taken);
    QByteArray encode(const QList<NetUsage> &usage);
    static bool isRecent(const Flow &flow, double now);

    Clock m_clock;
    QTimeZone m_zone;
    PathLookup m_pathLookup;
    const quint32 m_firstRegularUid;

    mutable std::mutex m_lock;
    QHash<QByteArray, Flow> m_flows;
    QHash<Key, Sums> m_usage;
    QHash<QByteArray, QString> m_paths;
    HourSpan m_hour;
};
