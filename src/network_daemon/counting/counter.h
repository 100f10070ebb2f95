// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include "link/frame.h"
#include "link/net_usage.h"
#include "network_daemon/counting/app_paths.h"
#include "network_daemon/counting/filter_flow.h"
#include "network_daemon/process/login_defs.h"
#include "network_daemon/counting/usage_taker.h"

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
    using PathLookup = AppPaths::Lookup;

    static constexpr double RecentSeconds = 21600;
    static constexpr qsizetype MaxCachedPaths = AppPaths::MaxCached;
    // Counts of a user whose app never takes them are dropped after a week,
    // so they cannot pile up without end.
    static constexpr double UntakenSeconds = 7 * 24 * 3600;
    // Buckets one owner may hold between two takes: hosts of a program in an
    // hour beyond the first MaxHostsPerProgramHour, and whatever would pass
    // MaxBucketsPerOwner, are counted under FoldedHost (the latter also under
    // the empty path, the one of an unknown program).
    static constexpr qsizetype MaxHostsPerProgramHour = 1000;
    static constexpr qsizetype MaxBucketsPerOwner = 20'000;
    static constexpr char FoldedHost[] = "(other hosts)";
    // A share larger than one reply is handed over in parts, one per take.
    static constexpr qsizetype MaxReplyBytes = MaxFrameBytes;

    explicit Counter(Clock clock = systemClock, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                     PathLookup pathLookup = AppPaths::currentPath, quint32 firstRegularUid = DefaultFirstRegularUid);

    void open(const FilterFlow &flow);
    // bytesIn and bytesOut are the flow's counts over its whole life.
    void update(const FilterFlow &flow, qint64 bytesIn, qint64 bytesOut, bool closed);
    // The buckets of taker's share since its share was last taken, as usage
    // JSON of at most maxBytes; empty when they could not be encoded. Each
    // count goes to one taker only, and other shares stay for their owners,
    // as does what did not fit, for the next take.
    QByteArray take(const UsageTaker &taker, qsizetype maxBytes = MaxReplyBytes);
    // Every owner's buckets: for callers inside the daemon, never for a peer.
    QByteArray take();
    QString appPath(const FilterFlow &flow) { return m_paths.of(flow); }
    // Drops the buckets nobody took for a week and the flows quiet for six
    // hours, and says how many hosts were folded since it last said so.
    void prune();

    // Every owner's untaken buckets, owners kept, for a daemon started
    // after this one; and such buckets added to this one's. False when the
    // text is not such buckets (nothing is then added).
    QJsonArray untaken() const;
    bool addUntaken(const QJsonArray &saved);
    // Changes when the buckets change: a count added, taken or dropped.
    quint64 changes() const;

    qsizetype cachedPathCount() const { return m_paths.cachedCount(); }
    qsizetype bucketCount() const;
    qsizetype flowCount() const;

    static double systemClock();
    static std::optional<QString> procPath(quint32 pid, int &error) { return AppPaths::procPath(pid, error); }
    static std::optional<QString> currentPath(quint32 pid, quint32 version, int &error)
    {
        return AppPaths::currentPath(pid, version, error);
    }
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

    // The buckets of one owner's program in one hour.
    struct Group
    {
        quint32 owner = UnknownOwner;
        QString path;
        double hour = 0;

        friend bool operator==(const Group &, const Group &) = default;
        friend size_t qHash(const Group &group, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, group.owner, group.path, group.hour);
        }
    };

    struct Sums
    {
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        // Bytes of hosts past a cap: not one of its program's own hosts.
        bool folded = false;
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
        // The hour whose folded bucket last took this flow's bytes, so that
        // each flow is told as folded once an hour.
        double foldedHour = -1;
    };

    static HourSpan hourSpan(double now, const QTimeZone &zone);
    Flow makeFlow(const FilterFlow &flow);
    bool mayTake(const UsageTaker &taker, quint32 owner) const;
    QHash<Key, Sums>::iterator bucketFor(Flow &record, double hour);
    void eraseBucket(QHash<Key, Sums>::iterator &it);
    QList<NetUsage> drain(double now, const std::function<bool(quint32 owner)> &taken, qsizetype maxBytes);
    void dropUntaken(double now);
    void logFolded(const std::function<bool(quint32 owner)> &owners);
    QByteArray encode(const QList<NetUsage> &usage);
    static bool isRecent(const Flow &flow, double now);

    Clock m_clock;
    QTimeZone m_zone;
    AppPaths m_paths;
    const quint32 m_firstRegularUid;

    mutable std::mutex m_lock;
    QHash<QByteArray, Flow> m_flows;
    QHash<Key, Sums> m_usage;
    // Hosts with a bucket of their own, per program and hour, and buckets
    // per owner: what the caps are held against.
    QHash<Group, qsizetype> m_hosts;
    QHash<quint32, qsizetype> m_buckets;
    // Flows counted under FoldedHost per owner since that was last logged.
    QHash<quint32, qint64> m_folded;
    HourSpan m_hour;
    quint64 m_changes = 0;
};
