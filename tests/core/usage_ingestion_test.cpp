// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>

#include "core/notify/notifier.h"
#include "core/text/sentences.h"
#include "core/text/text.h"
#include "core/monitor/usage_ingestion.h"
#include "store_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_notification_center.h"
#include "support/log_capture.h"
#include "support/memory_bundle.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"
#include "test_calendars.h"

namespace {

// 2025-01-01 14:00 UTC, the hour most cases upload in.
constexpr Date Hour14 = 1735740000;
// The hour before Hour14; it is also the away start that pull() passes by default.
constexpr Date Hour13 = Hour14 - 3600;
const QString Curl = QStringLiteral("/usr/bin/curl");
// This path lies inside /opt/Backup.app, which SetUp registers with a bundle id, so its records
// count for the app "Backup". Curl has no bundle and is stored under its own path.
const QString Backup = QStringLiteral("/opt/Backup.app/Contents/MacOS/backupd");

// One record for a path, host and hour. Its bytes are what the store keeps as bytes_out and what
// the away sums add up.
NetUsage sent(const QString &path, qint64 bytes, Date hour = Hour14,
              const QString &host = QStringLiteral("203.0.113.9"))
{
    return NetUsage{path, host, hour, 5, bytes};
}

// Runs ingestion against the fixture's store. App identity comes from an in-memory bundle and
// workspace, and notifications go to a fake center through a Notifier whose clock stands at
// Hour14.
class UsageIngestionTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Backup.app gets a bundle id, and the system extension gets an Info entry with a
        // NetworkExtension key. Paths under that extension are the declined ones of
        // PathsBecomeAppsOnceAndDeclinedPathsAreSkipped.
        bundle.add(QStringLiteral("/opt/Backup.app"),
                   {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.backup")}});
        bundle.add(QStringLiteral("/Library/SystemExtensions/F.systemextension"),
                   {{QStringLiteral("NetworkExtension"), QVariantMap{}}});
        // The workspace maps the bundle id to the bundle's path and to the name "Backup" that the
        // titles use.
        workspace.install(QStringLiteral("com.example.backup"), QStringLiteral("/opt/Backup.app"),
                          QStringLiteral("Backup"));
        // Built after the store and the helpers it is given exist; freshStore builds it again the
        // same way.
        ingestion = std::make_unique<UsageIngestion>(m_store.get(), identity, notifier, usCalendar());
    }

    // An empty store and a new ingestion for the next case of a table.
    void freshStore()
    {
        // The database file in the fixture's directory, removed below so that Store::open starts
        // empty.
        const QString path = m_dir.filePath(QStringLiteral("kivimo.sqlite"));
        // The ingestion was given m_store.get(), so it must go before the store it points to.
        ingestion.reset();
        m_store.reset();
        // Removing the file before opening gives the next case an empty store rather than the last
        // case's rows.
        QFile::remove(path);
        m_store = Store::open(path);
        // An ASSERT in a helper only returns from this function; the calling test keeps running.
        ASSERT_TRUE(m_store);
        ingestion = std::make_unique<UsageIngestion>(m_store.get(), identity, notifier, usCalendar());
    }

    // One pull's answer; gives whether the store took it in.
    bool pull(const QList<NetUsage> &records, MacContext context, Date now, Date awaySince = Hour13)
    {
        // The away start defaults to Hour13, which is before every hour these cases upload in.
        return ingestion->ingestUsage(records, context, awaySince, now);
    }

    // One flagged big-upload event, as read back from the events table.
    struct Upload
    {
        Date start;
        Date end;
        QString context;
        qint64 bytes;
        QString host;

        // Lets EXPECT_EQ compare whole lists of events.
        bool operator==(const Upload &) const = default;
    };
    // Only network events flagged with the reason big_upload, oldest first by id.
    QList<Upload> uploads()
    {
        QList<Upload> found;
        for (const QVariantList &s : StoreProbe::rows(
                 store(),
                 QStringLiteral("SELECT started_at, ended_at, context, bytes_out, remote_host FROM events "
                                "WHERE kind = 'network' AND flagged = 1 AND flag_reasons = 'big_upload' ORDER BY id")))
            found << Upload{s[0].toDouble(), s[1].toDouble(), s[2].toString(), s[3].toLongLong(), s[4].toString()};
        return found;
    }
    // Titles of all notifications posted since the fixture began; freshStore does not clear them.
    QStringList titles() const
    {
        QStringList found;
        for (const NotificationRequest &request : center.requests())
            found << request.title;
        return found;
    }

    // Members are built in declaration order, so bundle and workspace come before identity, and
    // center, defaults and clock come before notifier, which take them.
    MemoryBundle bundle;
    MemoryWorkspace workspace;
    AppIdentity identity{bundle, workspace};
    FakeNotificationCenter center;
    MemoryDefaults defaults;
    FakeClock clock{Hour14};
    Notifier notifier{center, defaults, clock};
    // Declared last, so it is destroyed before the store and the notifier it was given.
    std::unique_ptr<UsageIngestion> ingestion;
};

// Two pulls of 60 MB and 50 MB fall in one hour. The first stays under the mark and records
// nothing; the second takes the away sum to 110 MB and past the mark. An idle Mac then gets an
// event and a notification, a locked one gets the event alone, and an active one gets neither. A
// slide rule for the app stops both.
TEST_F(UsageIngestionTest, BigUploadsWhileAway)
{
    struct Case
    {
        const char *name;
        MacContext context;
        std::optional<Stance> stance;
        QList<Upload> events;
        QStringList titles;
    };
    const Upload flagged{Hour14, Hour14 + 600, QStringLiteral("idle"), 110'000'000, QStringLiteral("203.0.113.9")};
    const QList<Case> cases{
        {"idle", MacContext::idle, std::nullopt, {flagged}, {QStringLiteral("Busted: Backup")}},
        {"locked",
         MacContext::locked,
         std::nullopt,
         {{Hour14, Hour14 + 600, QStringLiteral("locked"), 110'000'000, QStringLiteral("203.0.113.9")}},
         {}},
        {"active", MacContext::active, std::nullopt, {}, {}},
        {"slide", MacContext::idle, Stance::slide, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        // The fixture's center keeps its requests across cases, so only those after `before`
        // belong to this case.
        UsageIngestion &fresh = *ingestion;
        FakeNotificationCenter &posted = center;
        const qsizetype before = posted.requests().size();
        // For the slide row, the app must be in the store with a network rule of that stance
        // before the first pull.
        if (c.stance) {
            store().appID(QStringLiteral("com.example.backup"), QStringLiteral("Backup"), 0);
            rule(QStringLiteral("com.example.backup"), Sensor::network, *c.stance, 0);
        }
        EXPECT_TRUE(fresh.ingestUsage(QList<NetUsage>{sent(Backup, 60'000'000)}, c.context, Hour13, Hour14 + 300));
        EXPECT_TRUE(uploads().isEmpty());
        EXPECT_TRUE(fresh.ingestUsage(QList<NetUsage>{sent(Backup, 50'000'000)}, c.context, Hour13, Hour14 + 600));
        EXPECT_EQ(uploads(), c.events);
        QStringList newTitles;
        for (qsizetype i = before; i < posted.requests().size(); ++i)
            newTitles << posted.requests().at(i).title;
        EXPECT_EQ(newTitles, c.titles);
        // 60 MB plus 50 MB while away. Active pulls and a slid app add nothing, though the hour's
        // entry still exists.
        const qint64 awaySum = c.context != MacContext::active && c.stance != Stance::slide ? 110'000'000 : 0;
        ASSERT_EQ(fresh.awayUploads().size(), 1);
        EXPECT_EQ(fresh.awayUploads().cbegin().value().bytes, awaySum);
    }
}

// Once past the mark, the event grows with each later away pull. A third pull of 30 MB to another
// host brings it to 140 MB and moves its end to that pull. The host stays the one that received
// most (110 MB against 30 MB), and no second notification is posted.
TEST_F(UsageIngestionTest, LaterAwayPullsOfTheHourGrowTheEventAndItsBodyTellsTheStory)
{
    pull({sent(Backup, 60'000'000)}, MacContext::idle, Hour14 + 300);
    pull({sent(Backup, 50'000'000)}, MacContext::idle, Hour14 + 600);
    ASSERT_EQ(center.requests().size(), 1);
    // The body is what uploadStory writes for the total and the host at the moment the mark was
    // crossed.
    EXPECT_EQ(center.requests().at(0).body, uploadStory(110'000'000, QStringLiteral("203.0.113.9"), usCalendar()));
    EXPECT_FALSE(center.requests().at(0).identifier.isEmpty());

    pull({sent(Backup, 30'000'000, Hour14, QStringLiteral("198.51.100.1"))}, MacContext::idle, Hour14 + 900);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(uploads().at(0).bytes, 140'000'000);
    EXPECT_EQ(uploads().at(0).end, Hour14 + 900);
    EXPECT_EQ(uploads().at(0).host, QStringLiteral("203.0.113.9")) << "the host that received most";
    EXPECT_EQ(center.requests().size(), 1) << "an app-hour crosses once";

    // Active pulls add to the table but not to the away sum or the event.
    pull({sent(Backup, 30'000'000)}, MacContext::active, Hour14 + 1000);
    EXPECT_EQ(uploads().at(0).bytes, 140'000'000);
}

// In the first case the Mac is away since 13:20 and the hour starts at 14:00, so the event starts
// at 14:00. In the second it is away since 14:10, after the hour began, so the event starts at
// 14:10.
TEST_F(UsageIngestionTest, TheEventStartsAtTheLaterOfTheAwayStartAndTheHour)
{
    for (const auto &[awaySince, start] : {std::pair{Hour13 + 1200, Hour14}, std::pair{Hour14 + 600, Hour14 + 600}}) {
        freshStore();
        ingestion->ingestUsage(QList<NetUsage>{sent(Curl, 120'000'000)}, MacContext::idle, awaySince, Hour14 + 1800);
        ASSERT_EQ(uploads().size(), 1);
        EXPECT_EQ(uploads().at(0).start, start);
    }
}

// A watched app is judged on the hour's total in the store: 90 MB already stored plus 30 MB from
// this pull makes 120 MB, past the mark. The pull is active, so there is a notification but no
// big-upload event.
TEST_F(UsageIngestionTest, AWatchedAppIsReportedWhenOneReplyCarriesItsHourOverTheMark)
{
    const qint64 backup = app(QStringLiteral("com.example.backup"), QStringLiteral("Backup"));
    rule(QStringLiteral("com.example.backup"), Sensor::network, Stance::watch, 0);
    usage(backup, QStringLiteral("203.0.113.9"), Hour14, 0, 90'000'000);
    pull({sent(Backup, 30'000'000)}, MacContext::active, Hour14 + 600);
    EXPECT_TRUE(uploads().isEmpty());
    const QString title =
        QStringLiteral("Backup sent ") + bytesText(120'000'000, usCalendar()) + QStringLiteral(" this hour");
    EXPECT_EQ(titles(), QStringList{title});
    EXPECT_EQ(center.requests().at(0).body, QStringLiteral("You asked to keep an eye on it."));

    // Another 30 MB makes 150 MB, but the hour was already over the mark, so nothing new is
    // posted.
    pull({sent(Backup, 30'000'000)}, MacContext::active, Hour14 + 900);
    EXPECT_EQ(center.requests().size(), 1) << "already over the mark";
}

// An empty path becomes "?" named "Unknown app", and a path inside the NetworkExtension bundle is
// stored nowhere. Curl's two hours give two rows, Hour13 first because rows are sorted by hour.
TEST_F(UsageIngestionTest, PathsBecomeAppsOnceAndDeclinedPathsAreSkipped)
{
    const QString filter = QStringLiteral("/Library/SystemExtensions/F.systemextension/Contents/MacOS/f");
    EXPECT_TRUE(pull({sent(QString(), 10), sent(filter, 20), sent(Curl, 30), sent(Curl, 40, Hour13)},
                     MacContext::active, Hour14 + 60));
    QStringList apps;
    for (const QVariantList &s : StoreProbe::rows(
             store(),
             QStringLiteral("SELECT a.bundle_id || '|' || a.name || '|' || u.bytes_out FROM net_usage u JOIN apps a "
                            "ON a.id = u.app_id ORDER BY a.bundle_id, u.hour")))
        apps << s[0].toString();
    EXPECT_EQ(apps,
              (QStringList{QStringLiteral("/usr/bin/curl|curl|40"), QStringLiteral("/usr/bin/curl|curl|30"),
                           QStringLiteral("?|Unknown app|10")}));

    // opens() counts how often the bundle was read; a second pull of the same paths must not raise
    // it.
    const int opens = bundle.opens();
    pull({sent(filter, 20), sent(Curl, 30)}, MacContext::active, Hour14 + 120);
    EXPECT_EQ(bundle.opens(), opens) << "each path is resolved once, declined ones too";
    // The second 30 bytes add to the first in the stored hour, giving 60.
    EXPECT_EQ(
        count("SELECT bytes_out FROM net_usage WHERE app_id = (SELECT id FROM apps WHERE bundle_id = ?) AND hour = ?",
              {Curl, Hour14}),
        60);
}

// An hour's away sum lives while now is below its hour start plus 7200. Hour13's entry is still
// there at Hour13 + 7199, next to the new Hour14 one, and gone at Hour13 + 7200.
TEST_F(UsageIngestionTest, AwaySumsLiveTwoHoursFromTheStartOfTheirHour)
{
    pull({sent(Curl, 10'000'000, Hour13)}, MacContext::idle, Hour13 + 600);
    ASSERT_EQ(ingestion->awayUploads().size(), 1);
    pull({sent(Curl, 1)}, MacContext::idle, Hour13 + 7199);
    EXPECT_EQ(ingestion->awayUploads().size(), 2);
    pull({sent(Curl, 1)}, MacContext::idle, Hour13 + 7200);
    ASSERT_EQ(ingestion->awayUploads().size(), 1);
    EXPECT_EQ(ingestion->awayUploads().cbegin().key().hour, Hour14);
}

// An empty reply, no reply at all (nullopt) and an ingestion without a store each return false,
// store no rows and post nothing.
TEST_F(UsageIngestionTest, NoRecordsOrNoStoreChangeNothing)
{
    EXPECT_FALSE(pull({}, MacContext::idle, Hour14));
    EXPECT_FALSE(ingestion->ingestUsage(std::nullopt, MacContext::idle, Hour13, Hour14));
    UsageIngestion storeless(nullptr, identity, notifier, usCalendar());
    EXPECT_FALSE(storeless.ingestUsage(QList<NetUsage>{sent(Curl, 200'000'000)}, MacContext::idle, Hour13, Hour14));
    EXPECT_EQ(count("SELECT COUNT(*) FROM net_usage"), 0);
    EXPECT_TRUE(center.requests().isEmpty());

    // Counts that would overflow a sum stay at the largest one (the store's
    // own sum of the hour overflows and says so).
    LogCapture log;
    // Two hosts put both records in one app-hour, so their bytes must be added, and the sum would
    // pass the largest qint64.
    EXPECT_TRUE(pull({sent(Curl, std::numeric_limits<qint64>::max()),
                      sent(Curl, std::numeric_limits<qint64>::max(), Hour14, QStringLiteral("x"))},
                     MacContext::idle, Hour14 + 60));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(uploads().at(0).bytes, std::numeric_limits<qint64>::max());
}

} // namespace
