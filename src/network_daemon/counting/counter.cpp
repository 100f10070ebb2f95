// SPDX-License-Identifier: MIT
#include "network_daemon/counting/counter.h"

#include <cmath>
#include <limits>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include "network_daemon/counting/host_name.h"
#include "platform/log.h"

namespace {

// Far beyond any clock reading, yet safe to turn into milliseconds.
constexpr double MaxDateSeconds = 1e12;

// Real byte counts never come near the limit, but a signed overflow would be
// undefined behaviour: stop at the limit instead.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    // An overflow can only pass the maximum when b is positive, so b's sign picks the limit: max +
    // 1 stays at max.
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The most bytes a record of this path and host takes in usage JSON, its
// separator included: a character is at most six bytes (an escaped control
// character), and the numbers and keys take less than 128.
qsizetype encodedSizeBound(const QString &path, const QString &host)
{
    // A 20-character path and a 10-character host give 6 × 30 + 128 = 308 bytes.
    return 6 * (path.size() + host.size()) + 128;
}

// The growth of a cumulative count since the stored one: reported 1500 against stored 1000 gives
// 500, and 800 against 1000 gives 0. A difference too large to hold is max when the report is
// higher.
qint64 positiveDelta(qint64 reported, qint64 stored)
{
    qint64 delta = 0;
    if (__builtin_sub_overflow(reported, stored, &delta))
        return reported > stored ? std::numeric_limits<qint64>::max() : 0;
    return qMax<qint64>(0, delta);
}

} // namespace

Counter::Counter(Clock clock, const QTimeZone &zone, PathLookup pathLookup, quint32 firstRegularUid)
    : m_clock(std::move(clock))
    , m_zone(zone)
    , m_paths(std::move(pathLookup))
    , m_firstRegularUid(firstRegularUid)
{
}

double Counter::systemClock()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double Counter::hourStart(double now, const QTimeZone &zone)
{
    // Times that are not finite or are far off come back unchanged, so the conversion to qint64
    // milliseconds stays defined.
    if (!std::isfinite(now) || std::abs(now) > MaxDateSeconds)
        return now;
    const qint64 millis = qint64(now * 1000.0);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, zone);
    if (!local.isValid())
        return now;
    // At local 14:37:12.250 this subtracts 37·60000 + 12·1000 + 250 ms, landing on 14:00:00.000.
    const QTime time = local.time();
    // Counting back the minutes and seconds of the local clock finds the top
    // of the local hour in every zone, half-hour offsets included.
    return double(millis - qint64(time.minute()) * 60000 - qint64(time.second()) * 1000 - time.msec()) / 1000.0;
}

Counter::HourSpan Counter::hourSpan(double now, const QTimeZone &zone)
{
    if (!std::isfinite(now) || std::abs(now) > MaxDateSeconds)
        return HourSpan{now, now};
    const double start = hourStart(now, zone);
    double end = start + 3600;
    // While the zone's offset holds, the local hour runs exactly 3600
    // seconds; a transition inside it ends the hour early.
    const QTimeZone::OffsetData next =
        zone.nextTransition(QDateTime::fromMSecsSinceEpoch(qint64(start * 1000.0), zone));
    if (next.atUtc.isValid())
        end = qMin(end, double(next.atUtc.toMSecsSinceEpoch()) / 1000.0);
    // The end is never before now, so the returned span does not end before the time it was built
    // for.
    return HourSpan{start, qMax(end, now)};
}

bool Counter::isRecent(const Flow &flow, double now)
{
    return now - flow.seen < RecentSeconds;
}

Counter::Flow Counter::makeFlow(const FilterFlow &flow)
{
    // A flow without an owner uid is charged to `UnknownOwner`. Its counts start at zero, and it
    // is seen at the clock's now.
    return Flow{flow.ownerUid.value_or(UnknownOwner), m_paths.of(flow), hostName(flow), 0, 0, m_clock()};
}

void Counter::open(const FilterFlow &flow)
{
    // The record is built before locking, because `of` may call the path lookup.
    Flow record = makeFlow(flow);
    const std::lock_guard guard(m_lock);
    // A second open of the same identifier replaces the record, counts included.
    m_flows.insert(flow.identifier, std::move(record));
}

void Counter::update(const FilterFlow &flow, qint64 bytesIn, qint64 bytesOut, bool closed)
{
    // Whether the flow is known, and the cached hour, are read under a short lock. The record and
    // span are built unlocked, and the flow is found again after relocking, since another thread
    // may have opened or closed it meanwhile.
    bool known = false;
    HourSpan span;
    {
        const std::lock_guard guard(m_lock);
        known = m_flows.contains(flow.identifier);
        span = m_hour;
    }
    std::optional<Flow> fresh;
    if (!known)
        fresh = makeFlow(flow);

    const double now = m_clock();
    // The cached span is reused while now lies in [start, end); otherwise it is recomputed and
    // stored below.
    const bool cached = now >= span.start && now < span.end;
    if (!cached)
        span = hourSpan(now, m_zone);
    const double hour = span.start;

    const std::lock_guard guard(m_lock);
    if (!cached)
        m_hour = span;
    const auto found = m_flows.constFind(flow.identifier);
    Flow record;
    if (found != m_flows.constEnd())
        record = *found;
    else if (fresh)
        record = *fresh;
    else
        return;

    // Reports are cumulative, and the stored counts keep their high-water mark: after 1000, a
    // report of 800 adds nothing and a later 1200 adds 200.
    const qint64 deltaIn = positiveDelta(bytesIn, record.bytesIn);
    const qint64 deltaOut = positiveDelta(bytesOut, record.bytesOut);
    record.bytesIn = qMax(record.bytesIn, bytesIn);
    record.bytesOut = qMax(record.bytesOut, bytesOut);
    record.seen = now;

    if (deltaIn > 0 || deltaOut > 0) {
        ++m_changes;
        Sums &sums = *bucketFor(record, hour);
        sums.bytesIn = saturatingAdd(sums.bytesIn, deltaIn);
        sums.bytesOut = saturatingAdd(sums.bytesOut, deltaOut);
    }

    // The record kept here also carries the `foldedHour` that `bucketFor` may have set.
    if (closed)
        m_flows.remove(flow.identifier);
    else
        m_flows.insert(flow.identifier, std::move(record));
}

// Uses the flow's existing bucket, or a new host bucket while the owner has under
// `MaxBucketsPerOwner` and the program under `MaxHostsPerProgramHour` for that hour. Otherwise it
// uses a folded bucket under `FoldedHost`.
QHash<Counter::Key, Counter::Sums>::iterator Counter::bucketFor(Flow &record, double hour)
{
    Key key{record.owner, record.path, record.host, hour};
    const auto found = m_usage.find(key);
    if (found != m_usage.end())
        return found;
    qsizetype &buckets = m_buckets[record.owner];
    const Group group{record.owner, record.path, hour};
    if (buckets < MaxBucketsPerOwner && m_hosts.value(group) < MaxHostsPerProgramHour) {
        ++buckets;
        ++m_hosts[group];
        return m_usage.insert(key, Sums{});
    }

    // `foldedHour` counts each flow once per hour toward the folded total that `logFolded`
    // reports.
    if (record.foldedHour != hour) {
        record.foldedHour = hour;
        ++m_folded[record.owner];
    }
    key.host = QString::fromLatin1(FoldedHost);
    auto folded = m_usage.find(key);
    if (folded == m_usage.end() && buckets >= MaxBucketsPerOwner) {
        // Past the owner's cap even a program's own folded bucket is one too
        // many: all of them share the unknown program's, one per hour.
        key.path.clear();
        folded = m_usage.find(key);
    }
    if (folded != m_usage.end())
        return folded;
    // A folded bucket counts toward the owner's buckets but not toward `m_hosts`. Its flag tells
    // `eraseBucket` to leave `m_hosts` alone.
    ++buckets;
    return m_usage.insert(key, Sums{0, 0, true});
}

// Keeps the `m_hosts` and `m_buckets` tallies matching `m_usage`, removes tallies that reach zero,
// and moves it to the next bucket.
void Counter::eraseBucket(QHash<Key, Sums>::iterator &it)
{
    const Key &key = it.key();
    if (!it->folded) {
        const auto hosts = m_hosts.find(Group{key.owner, key.path, key.hour});
        if (hosts != m_hosts.end() && --*hosts <= 0)
            m_hosts.erase(hosts);
    }
    const auto buckets = m_buckets.find(key.owner);
    if (buckets != m_buckets.end() && --*buckets <= 0)
        m_buckets.erase(buckets);
    it = m_usage.erase(it);
}

QByteArray Counter::take(const UsageTaker &taker, qsizetype maxBytes)
{
    const double now = m_clock();
    QList<NetUsage> usage;
    {
        const std::lock_guard guard(m_lock);
        // Drains only owners the taker may see, and logs folding only for them; encoding runs
        // after the lock is released.
        const auto taken = [this, &taker](quint32 owner) { return mayTake(taker, owner); };
        usage = drain(now, taken, maxBytes);
        logFolded(taken);
    }
    return encode(usage);
}

QByteArray Counter::take()
{
    const double now = m_clock();
    QList<NetUsage> usage;
    {
        const std::lock_guard guard(m_lock);
        const auto all = [](quint32) { return true; };
        // Every owner, with no size limit.
        usage = drain(now, all, std::numeric_limits<qsizetype>::max());
        logFolded(all);
    }
    return encode(usage);
}

void Counter::prune()
{
    const double now = m_clock();
    const std::lock_guard guard(m_lock);
    // Drops buckets no one took within `UntakenSeconds`, then flows not seen recently.
    dropUntaken(now);
    m_flows.removeIf([now](const auto &entry) { return !isRecent(entry.value(), now); });
    logFolded([](quint32) { return true; });
}

QByteArray Counter::encode(const QList<NetUsage> &usage)
{
    const std::optional<QByteArray> json = encodeUsage(usage);
    // The drained buckets are already erased, so a failed encoding loses them.
    if (!json) {
        qCCritical(lcNetworkExtension, "Can't encode usage: %lld counts lost", qlonglong(usage.size()));
        return {};
    }
    return *json;
}

bool Counter::mayTake(const UsageTaker &taker, quint32 owner) const
{
    // Owners below `m_firstRegularUid`, or unknown, are system owners, which only administrators
    // may take: with 1000, uid 0 is system.
    if (owner == taker.uid)
        return true;
    const bool system = owner == UnknownOwner || owner < m_firstRegularUid;
    return system && taker.administrator;
}

QList<NetUsage> Counter::drain(double now, const std::function<bool(quint32 owner)> &taken, qsizetype maxBytes)
{
    QList<NetUsage> usage;
    // An administrator's share holds several owners; the reply keeps one
    // record per program, host and hour all the same.
    QHash<Key, qsizetype> records;
    // An empty reply counts as 2 bytes, and each record adds its size bound.
    qsizetype bytes = 2;
    qsizetype left = 0;
    for (auto it = m_usage.begin(); it != m_usage.end();) {
        const Key &key = it.key();
        if (!taken(key.owner)) {
            ++it;
            continue;
        }
        // With the owner set to 0, one program's bucket for a host and hour from several owners
        // merges into one record. A merge adds no size, since that record was already bounded.
        const Key merged{0, key.path, key.host, key.hour};
        const auto known = records.constFind(merged);
        if (known != records.constEnd()) {
            NetUsage &record = usage[*known];
            record.bytesIn = saturatingAdd(record.bytesIn, it->bytesIn);
            record.bytesOut = saturatingAdd(record.bytesOut, it->bytesOut);
            eraseBucket(it);
            continue;
        }
        const qsizetype size = encodedSizeBound(key.path, key.host);
        // A record that does not fit waits for the next take; later, smaller ones may still fit.
        // With `maxBytes` 1000, 900 used and a bound of 308, it waits.
        if (size > maxBytes - bytes) {
            ++left;
            ++it;
            continue;
        }
        bytes += size;
        ++m_changes;
        records.insert(merged, usage.size());
        usage.append(NetUsage{key.path, key.host, key.hour, it->bytesIn, it->bytesOut});
        eraseBucket(it);
    }
    if (left > 0) {
        qCInfo(lcNetworkExtension, "Handed over %lld counts in one reply; %lld wait for the next take",
               qlonglong(usage.size()), qlonglong(left));
    }
    m_flows.removeIf([now](const auto &entry) { return !isRecent(entry.value(), now); });
    return usage;
}

void Counter::dropUntaken(double now)
{
    qsizetype dropped = 0;
    for (auto it = m_usage.begin(); it != m_usage.end();) {
        // Counts are measured from the bucket's hour start, not from its last change.
        if (now - it.key().hour > UntakenSeconds) {
            ++dropped;
            ++m_changes;
            eraseBucket(it);
        } else {
            ++it;
        }
    }
    if (dropped > 0)
        qCInfo(lcNetworkExtension, "Dropped %lld counts that nobody took for a week", qlonglong(dropped));
}

void Counter::logFolded(const std::function<bool(quint32 owner)> &owners)
{
    // Only the owners passed in are logged and erased, so each folded count is reported once and
    // the others wait.
    for (auto it = m_folded.begin(); it != m_folded.end();) {
        if (!owners(it.key())) {
            ++it;
            continue;
        }
        qCInfo(lcNetworkExtension,
               "Folded the bytes of %lld flows of uid %u into \"%s\": more than %lld hosts of a program in an hour "
               "or %lld buckets of a user",
               qlonglong(*it), it.key(), FoldedHost, qlonglong(MaxHostsPerProgramHour), qlonglong(MaxBucketsPerOwner));
        it = m_folded.erase(it);
    }
}

QJsonArray Counter::untaken() const
{
    QJsonArray buckets;
    const std::lock_guard guard(m_lock);
    for (auto it = m_usage.cbegin(); it != m_usage.cend(); ++it) {
        // The byte counts are written as decimal strings, which `addUntaken` reads back with
        // `toLongLong`.
        buckets.append(QJsonObject{{QStringLiteral("owner"), qint64(it.key().owner)},
                                   {QStringLiteral("path"), it.key().path},
                                   {QStringLiteral("host"), it.key().host},
                                   {QStringLiteral("hour"), it.key().hour},
                                   {QStringLiteral("in"), QString::number(it->bytesIn)},
                                   {QStringLiteral("out"), QString::number(it->bytesOut)}});
    }
    return buckets;
}

bool Counter::addUntaken(const QJsonArray &saved)
{
    struct Saved
    {
        Flow record;
        double hour = 0;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
    };
    QList<Saved> read;
    for (const QJsonValue &value : saved) {
        const QJsonObject bucket = value.toObject();
        bool inRead = false;
        bool outRead = false;
        // Every entry is checked before any count changes: one bad entry rejects the whole array.
        // A missing owner (-1) or hour (NaN) fails the check.
        const qint64 owner = bucket.value(QStringLiteral("owner")).toInteger(-1);
        const double hour = bucket.value(QStringLiteral("hour")).toDouble(std::nan(""));
        Saved item{Flow{quint32(owner), bucket.value(QStringLiteral("path")).toString(),
                        bucket.value(QStringLiteral("host")).toString(), 0, 0, 0},
                   hour, bucket.value(QStringLiteral("in")).toString().toLongLong(&inRead),
                   bucket.value(QStringLiteral("out")).toString().toLongLong(&outRead)};
        if (owner < 0 || owner > qint64(UnknownOwner) || !std::isfinite(hour) || !inRead || !outRead || item.bytesIn < 0
            || item.bytesOut < 0)
            return false;
        read.append(std::move(item));
    }
    const std::lock_guard guard(m_lock);
    for (Saved &item : read) {
        // Saved buckets pass through `bucketFor`, so the same caps and folding apply. They add to
        // any existing bucket of the same key.
        Sums &sums = *bucketFor(item.record, item.hour);
        sums.bytesIn = saturatingAdd(sums.bytesIn, item.bytesIn);
        sums.bytesOut = saturatingAdd(sums.bytesOut, item.bytesOut);
    }
    // Counted as one change, even for an empty array.
    ++m_changes;
    return true;
}

quint64 Counter::changes() const
{
    const std::lock_guard guard(m_lock);
    return m_changes;
}

qsizetype Counter::bucketCount() const
{
    const std::lock_guard guard(m_lock);
    return m_usage.size();
}

qsizetype Counter::flowCount() const
{
    const std::lock_guard guard(m_lock);
    return m_flows.size();
}
