// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "core/identity/app_identity.h"
#include "core/text/calendar.h"
#include "core/records/enums.h"
#include "core/records/records.h"
#include "link/net_usage.h"

class Notifier;
class Store;

// How the monitor takes in the usage pulled from the network extension: adds
// it to the store under each path's app, and flags an app that uploads the
// big-upload mark within one clock hour while nobody is at the Mac. Used on
// the event loop only.
class UsageIngestion final
{
public:
    // A sum of this many bytes sent or more has reached the mark.
    static constexpr qint64 BigUploadBytes = 100'000'000;
    // An away sum is kept this long after the start of its hour.
    static constexpr double AwayUploadLifeSeconds = 7200;

    struct AppHour
    {
        qint64 appID = 0;
        Date hour = 0;

        bool operator==(const AppHour &) const = default;
    };

    // Bytes the app sent in the hour in pulls made while away, and the
    // big-upload event written for that hour.
    struct AwayUpload
    {
        qint64 bytes = 0;
        std::optional<qint64> event;

        bool operator==(const AwayUpload &) const = default;
    };

    // store may be absent: then nothing is recorded.
    UsageIngestion(Store *store, const AppIdentity &identity, Notifier &notifier,
                   Calendar calendar = Calendar::system());

    // Adds one pull's records; context and awaySince are those of the moment
    // the pull was made. True when the store took them in, so the monitor's
    // counts and lists are to be read again; false for no records at all
    // (no answer, an empty answer, or no store).
    bool ingestUsage(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince, Date now);
    // Judges one app-hour's bytes sent in this pull. Needs the store.
    void recordUpload(const AppHour &appHour, const QString &bundleID, qint64 bytes, MacContext context, Date awaySince,
                      Date now);

    const QHash<AppHour, AwayUpload> &awayUploads() const { return m_awayUploads; }

    // Forgets the rows of the upload events it would update: they belong to
    // a database file that is gone.
    void forgetRows();
    // Pulls whose writes a failed commit lost; taken in again, before the
    // next pull's records, until the store keeps them.
    qsizetype unsavedPulls() const { return m_unsaved.size(); }

private:
    struct Pull
    {
        QList<NetUsage> records;
        MacContext context = MacContext::active;
        Date awaySince = 0;
    };
    struct Post
    {
        QString title;
        QString body;
    };
    // At most this many lost pulls wait; the oldest goes first.
    static constexpr qsizetype MaxUnsavedPulls = 240;

    std::optional<PathApp> appFor(const QString &path);
    // One pull in one transaction; false when the commit lost it, and then
    // nothing of it is kept in memory or told to the user either.
    bool takeIn(const Pull &pull, Date now);
    void post(const QString &title, const QString &body);

    Store *m_store;
    const AppIdentity &m_identity;
    Notifier &m_notifier;
    const Calendar m_calendar;
    QHash<AppHour, AwayUpload> m_awayUploads;
    QList<Pull> m_unsaved;
    // Notifications of the pull being taken in, posted once it is kept.
    std::optional<QList<Post>> m_posts;
    // A path's app, or none for a path declined (a network extension); a
    // path is resolved once, since resolving reads bundles from disk.
    QHash<QString, std::optional<PathApp>> m_appsByPath;
};

size_t qHash(const UsageIngestion::AppHour &appHour, size_t seed = 0) noexcept;
