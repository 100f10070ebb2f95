// SPDX-License-Identifier: MIT
#include "core/monitor/usage_ingestion.h"

#include <algorithm>
#include <limits>

#include <QUuid>

#include "core/notify/notifier.h"
#include "core/text/sentences.h"
#include "core/store/store.h"
#include "core/text/text.h"
#include "platform/log.h"

// Network usage pulls are written to the store by app and hour, and bytes sent while nobody is at
// the Mac are summed per app-hour to flag a big upload. Each pull goes through takeIn in one
// batch. Notifications are held in m_posts and posted only after the commit, and the away sums are
// restored from a snapshot when the commit fails. Failed pulls wait in m_unsaved, oldest first,
// and are retried ahead of every new pull so writes keep their order.
size_t qHash(const UsageIngestion::AppHour &appHour, size_t seed) noexcept
{
    return qHashMulti(seed, appHour.appID, appHour.hour);
}

namespace {

const QString UnknownApp = QStringLiteral("?");

QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

UsageIngestion::UsageIngestion(Store *store, const AppIdentity &identity, Notifier &notifier, Calendar calendar)
    : m_store(store)
    , m_identity(identity)
    , m_notifier(notifier)
    , m_calendar(std::move(calendar))
{
}

std::optional<PathApp> UsageIngestion::appFor(const QString &path)
{
    // An empty path is counted under the unknown app rather than dropped.
    if (path.isEmpty())
        return PathApp{UnknownApp, AppIdentity::UnknownAppName};
    const auto known = m_appsByPath.constFind(path);
    if (known != m_appsByPath.constEnd())
        return *known;
    const std::optional<PathApp> app = m_identity.appForPath(path);
    // A declined path is cached as well, so it is never resolved again.
    m_appsByPath.insert(path, app);
    return app;
}

bool UsageIngestion::ingestUsage(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince,
                                 Date now)
{
    if (!m_store)
        return false;
    bool taken = false;
    // Lost pulls are retried in order, stopping at the first that fails again.
    while (!m_unsaved.isEmpty() && takeIn(m_unsaved.first(), now)) {
        m_unsaved.removeFirst();
        taken = true;
    }
    if (!records || records->isEmpty())
        return taken;
    const Pull pull{*records, context, awaySince};
    // A new pull queues behind any pull still waiting, so it is never written before an older one.
    if (!m_unsaved.isEmpty() || !takeIn(pull, now)) {
        // The warning is logged only when the queue starts to fill.
        if (m_unsaved.isEmpty())
            qCWarning(lcMonitor).noquote()
                << QStringLiteral("A failed write lost a usage pull; keeping it to write again");
        // At the cap, the oldest pull is dropped to make room.
        if (m_unsaved.size() >= MaxUnsavedPulls)
            m_unsaved.removeFirst();
        m_unsaved << pull;
        return taken;
    }
    return true;
}

bool UsageIngestion::takeIn(const Pull &pull, Date now)
{
    const QList<NetUsage> *records = &pull.records;
    const MacContext context = pull.context;
    const Date awaySince = pull.awaySince;
    // The snapshot is restored if the commit fails, so the sums never count bytes the store does
    // not hold.
    const QHash<AppHour, AwayUpload> before = m_awayUploads;
    // While m_posts holds a list, post buffers notifications instead of sending them.
    m_posts.emplace();
    Store::Batch batch(m_store);

    struct Sum
    {
        qint64 bytes = 0;
        QString bundleID;
    };
    QHash<AppHour, Sum> sums;
    for (const NetUsage &record : *records) {
        const std::optional<PathApp> app = appFor(record.path);
        if (!app)
            continue;
        const std::optional<qint64> appID = m_store->appID(app->bundleID, app->name, record.hour);
        if (!appID)
            continue;
        m_store->addNetUsage(*appID, record.host, record.hour, record.bytesIn, record.bytesOut);
        // Only bytes sent are summed for uploads; bytes received are stored but not judged.
        if (record.bytesOut > 0) {
            const AppHour appHour{*appID, record.hour};
            auto found = sums.find(appHour);
            if (found == sums.end())
                found = sums.insert(appHour, Sum{0, app->bundleID});
            Sum &sum = found.value();
            // Outside input: a sum that would overflow stays at the largest count.
            sum.bytes = record.bytesOut > std::numeric_limits<qint64>::max() - sum.bytes
                ? std::numeric_limits<qint64>::max()
                : sum.bytes + record.bytesOut;
        }
    }
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        recordUpload(it.key(), it.value().bundleID, it.value().bytes, context, awaySince, now);

    // Sums whose hour began AwayUploadLifeSeconds or more before now are dropped.
    m_awayUploads.removeIf([now](const auto &entry) { return now - entry.key().hour >= AwayUploadLifeSeconds; });
    const QList<Post> posts = *m_posts;
    m_posts.reset();
    if (!batch.commit()) {
        m_awayUploads = before;
        return false;
    }
    for (const Post &p : posts)
        m_notifier.post(p.title, p.body, newIdentifier());
    return true;
}

void UsageIngestion::forgetRows()
{
    for (AwayUpload &upload : m_awayUploads)
        upload.event.reset();
}

void UsageIngestion::post(const QString &title, const QString &body)
{
    if (m_posts)
        m_posts->append(Post{title, body});
    else
        m_notifier.post(title, body, newIdentifier());
}

void UsageIngestion::recordUpload(const AppHour &appHour, const QString &bundleID, qint64 bytes, MacContext context,
                                  Date awaySince, Date now)
{
    if (!m_store)
        return;
    const std::optional<Stance> stance = m_store->stance(appHour.appID, Sensor::network);
    const HourUpload hour = m_store->uploadInHour(appHour.appID, appHour.hour);
    const AwayUpload entry = m_awayUploads.value(appHour);
    const qint64 before = entry.bytes;
    std::optional<qint64> event = entry.event;

    // Bytes count toward the away sum only while idle or locked, and only for an app not set to
    // slide.
    const bool counts = context != MacContext::active && stance != Stance::slide;
    const qint64 after = counts ? before + std::min(bytes, std::numeric_limits<qint64>::max() - before) : before;
    // Example with the 100,000,000 mark: 90,000,000 before plus 15,000,000 now gives 105,000,000,
    // which crosses once; later pulls in that hour only update the event.
    const bool crossed = before < BigUploadBytes && after >= BigUploadBytes;
    bool watchCrossed = false;
    if (crossed) {
        // The event starts at the later of the away start and the start of the hour.
        event = m_store->insertUploadEvent(appHour.appID, std::max(awaySince, appHour.hour), now, context,
                                           FlagReason::bigUpload, after, hour.host);
    } else {
        // The watch test compares the store's total for the hour, which already includes this
        // pull, with that total minus this pull's bytes. It fires in the pull that takes the hour
        // over the mark, whether or not anyone is away.
        watchCrossed = stance == Stance::watch && hour.bytes >= BigUploadBytes && hour.bytes - bytes < BigUploadBytes;
        if (event && before < after)
            m_store->updateUploadEvent(*event, now, after, hour.host);
    }
    m_awayUploads.insert(appHour, AwayUpload{after, event});

    // Nobody would see it while the screen is locked; the event waits in the away list.
    if (context == MacContext::locked)
        return;
    if (crossed) {
        post(QStringLiteral("Busted: ") + shownName(m_identity.displayName(bundleID)),
             uploadStory(after, hour.host, m_calendar));
    } else if (watchCrossed) {
        post(shownName(m_identity.displayName(bundleID)) + QStringLiteral(" sent ")
                 + isolated(bytesText(hour.bytes, m_calendar)) + QStringLiteral(" this hour"),
             QStringLiteral("You asked to keep an eye on it."));
    }
}
