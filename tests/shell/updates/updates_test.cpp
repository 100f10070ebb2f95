// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/notify/notifier.h"
#include "link/info_plist.h"
#include "shell/updates/update_setup.h"
#include "support/log_capture.h"
#include "updater_rig.h"

namespace {

const QString Feed = QString::fromLatin1(UpdaterRig::FeedPath);
const QString Signature = QString::fromLatin1(UpdaterRig::SignaturePath);

Release release(const QString &version = QStringLiteral("2.1"))
{
    Release r;
    r.version = version;
    r.archive = QByteArray(1000, 'k');
    return r;
}

TEST(Updates, GoodFeedFindsTheVersion)
{
    UpdaterRig rig;
    rig.publish(release());
    Updates &updates = rig.make();
    ASSERT_TRUE(updates.isOn());
    LogCapture log;

    ASSERT_TRUE(rig.check(true));

    ASSERT_TRUE(updates.found());
    EXPECT_EQ(updates.found()->version, QStringLiteral("2.1"));
    EXPECT_EQ(updates.found()->notes, release().notes);
    EXPECT_EQ(updates.found()->archiveUrl, rig.server.url(QString::fromLatin1(UpdaterRig::ArchivePath)));
    EXPECT_EQ(updates.found()->archiveSize, 1000);
    EXPECT_EQ(rig.server.requested, (QStringList{Feed, Signature}));
    EXPECT_TRUE(log.in(QStringLiteral("app")).isEmpty());
}

// Whatever is wrong with the feed, the check finds nothing, says so in one
// line, shows nothing and posts nothing.
TEST(Updates, RefusedFeedsFindNothingAndLogOnce)
{
    const TestKey other = TestKey::make();
    struct Case
    {
        const char *name;
        // What the log line says went wrong.
        const char *reason;
        std::function<void(UpdaterRig &, const QByteArray &feed)> serve;
        QUrl feedUrl = {};
    };
    const QByteArray garbage = "{\"version\": \"2.1\", \"archive\": ";
    const QByteArray oversized = QByteArray(2 * 1024 * 1024, ' ');
    const std::vector<Case> cases{
        {"signed by another key",
         "is not signed by this build's key",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed);
             rig.server.serve(Signature, other.signFeed(feed));
         }},
        {"truncated",
         "is not signed by this build's key",
         [](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed.left(feed.size() / 2));
             rig.server.serve(Signature, rig.key.signFeed(feed));
         }},
        {"cut off mid-transfer",
         "feed.json: ",
         [](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, LoopbackHttpServer::Answer{feed, true, feed.size() / 2});
             rig.server.serve(Signature, rig.key.signFeed(feed));
         }},
        {"oversized with its length announced",
         "feed.json: more than 1048576 bytes",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed + oversized);
             rig.server.serve(Signature, rig.key.signFeed(feed + oversized));
         }},
        {"oversized without a length",
         "feed.json: more than 1048576 bytes",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, LoopbackHttpServer::Answer{feed + oversized, false});
             rig.server.serve(Signature, rig.key.signFeed(feed + oversized));
         }},
        {"signed garbage",
         "feed.json: not a JSON object",
         [&](UpdaterRig &rig, const QByteArray &) {
             rig.server.serve(Feed, garbage);
             rig.server.serve(Signature, rig.key.signFeed(garbage));
         }},
        {"garbage signature",
         "feed.json.sig is not a base64 Ed25519 signature",
         [](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed);
             rig.server.serve(Signature, "not a signature at all");
         }},
        {"no signature",
         "feed.json.sig: ",
         [](UpdaterRig &rig, const QByteArray &feed) { rig.server.serve(Feed, feed); }},
        {"unreachable", "feed.json: ", [](UpdaterRig &, const QByteArray &) {},
         LoopbackHttpServer::unreachableUrl(Feed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        c.serve(rig, release().feed(rig.key, QStringLiteral("kivimo-2.1.tar.gz")));
        Updates &updates = rig.make(rig.key.publicText(), c.feedUrl.isEmpty() ? rig.server.url(Feed) : c.feedUrl);
        LogCapture log;

        ASSERT_TRUE(rig.check(true));
        rig.updates->checkInBackground();
        ASSERT_TRUE(waitUntil([&] { return !updates.checking(); }, 15'000));

        EXPECT_FALSE(updates.found());
        EXPECT_EQ(log.in(QStringLiteral("app")).size(), 2) << "one line for each of the two checks";
        for (const LogCapture::Line &line : log.in(QStringLiteral("app")))
            EXPECT_TRUE(line.message.startsWith(QStringLiteral("Update check failed: "))
                        && line.message.contains(QLatin1String(c.reason)))
                << line.message.toStdString();
        EXPECT_TRUE(rig.windows.asked.isEmpty());
        EXPECT_TRUE(rig.center.requests().isEmpty());
    }
}

TEST(Updates, WithoutAKeyNothingIsFetched)
{
    struct Case
    {
        const char *name;
        std::optional<QString> key;
    };
    for (const Case &c : {Case{"empty key", QString()}, Case{"no Info.plist", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        rig.publish(release());
        rig.defaults.setValue(QStringLiteral("SUEnableAutomaticChecks"), true);
        Updates *updates = nullptr;
        if (c.key) {
            updates = &rig.make(*c.key, rig.server.url(Feed), true);
        } else {
            rig.updates = std::make_unique<Updates>(rig.defaults, rig.notifier, rig.windows, rig.clock, rig.network,
                                                    rig.dir.filePath(QStringLiteral("missing.plist")),
                                                    QStringLiteral("0.1.0"));
            updates = rig.updates.get();
        }
        LogCapture log;

        EXPECT_FALSE(updates->isOn());
        EXPECT_FALSE(updates->checksDaily());
        updates->checkNow();
        updates->checkInBackground();
        updates->setChecksDaily(true);
        processPendingEvents();

        EXPECT_FALSE(updates->checking());
        EXPECT_TRUE(rig.server.requested.isEmpty());
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_TRUE(rig.windows.asked.isEmpty());
    }
}

// A key that is no Ed25519 key still turns updating on, but every check
// fails before it fetches anything.
TEST(Updates, MalformedKeyIsOnButNeverFetches)
{
    UpdaterRig rig;
    rig.publish(release());
    Updates &updates = rig.make(QStringLiteral("not-base64!"), rig.server.url(Feed));
    LogCapture log;

    EXPECT_TRUE(updates.isOn());
    ASSERT_TRUE(rig.check(true));

    EXPECT_TRUE(rig.server.requested.isEmpty());
    ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_EQ(log.in(QStringLiteral("app")).at(0).message,
              QStringLiteral("Update check failed: SUPublicEDKey in Info.plist is not a base64 Ed25519 public key"));
}

TEST(Updates, ScheduledCheckPostsTheReminder)
{
    UpdaterRig rig;
    rig.publish(release());
    rig.make();

    ASSERT_TRUE(rig.check(false));

    ASSERT_EQ(rig.center.requests().size(), 1);
    const NotificationRequest &posted = rig.center.requests().at(0);
    EXPECT_EQ(posted.title, QStringLiteral("Kivimo 2.1 is here"));
    EXPECT_EQ(posted.body, QStringLiteral("Click to see what's new and update."));
    EXPECT_EQ(posted.identifier, QStringLiteral("update"));
    EXPECT_TRUE(rig.windows.asked.isEmpty());
}

TEST(Updates, UserCheckOpensTheWindowInstead)
{
    UpdaterRig rig;
    rig.publish(release());
    rig.make();

    ASSERT_TRUE(rig.check(true));

    EXPECT_EQ(rig.windows.asked, QStringList{QStringLiteral("open:update")});
    EXPECT_TRUE(rig.center.requests().isEmpty());
}

// Only a newer version counts; a user's check still answers in the window.
TEST(Updates, SameOrOlderVersionIsNoUpdate)
{
    for (const char *version : {"0.1.0", "0.1", "0.0.9"}) {
        SCOPED_TRACE(version);
        UpdaterRig rig;
        rig.publish(release(QString::fromLatin1(version)));
        Updates &updates = rig.make();

        ASSERT_TRUE(rig.check(false));
        EXPECT_FALSE(updates.found());
        EXPECT_TRUE(rig.center.requests().isEmpty());
        EXPECT_TRUE(rig.windows.asked.isEmpty());

        ASSERT_TRUE(rig.check(true));
        EXPECT_FALSE(updates.found());
        EXPECT_EQ(rig.windows.asked, QStringList{QStringLiteral("open:update")});
    }
}

// The click reaches the updater the way the app routes it: the monitor's
// notifier receives it and announces it in process.
TEST(Updates, ReminderClickOpensTheWindowAndChecksAgain)
{
    UpdaterRig rig;
    rig.publish(release());
    Updates &updates = rig.make();
    Notifier monitorNotifier(rig.center, rig.defaults, rig.clock);
    monitorNotifier.becomeDelegate();
    int otherClicks = 0;
    monitorNotifier.onClick = [&otherClicks] { ++otherClicks; };
    ASSERT_TRUE(rig.check(false));
    ASSERT_EQ(rig.center.requests().size(), 1);
    int checks = 0;
    QObject::connect(&updates, &Updates::checked, [&checks] { ++checks; });

    rig.center.click(QStringLiteral("update"));

    ASSERT_TRUE(waitUntil([&] { return checks == 1; }, 15'000));
    // The window first, then the check's own answer brings it forward again.
    EXPECT_EQ(rig.windows.asked, (QStringList{QStringLiteral("open:update"), QStringLiteral("open:update")}));
    EXPECT_EQ(rig.server.requested, (QStringList{Feed, Signature, Feed, Signature}));
    EXPECT_EQ(rig.center.requests().size(), 1);
    EXPECT_EQ(otherClicks, 0);
}

TEST(Updates, DailyCheckSettingIsSeededFromInfoPlist)
{
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded);
        UpdaterRig rig;
        Updates &updates = rig.make(rig.key.publicText(), rig.server.url(Feed), seeded);
        EXPECT_EQ(updates.checksDaily(), seeded);

        updates.setChecksDaily(!seeded);
        EXPECT_EQ(updates.checksDaily(), !seeded);
        EXPECT_EQ(rig.defaults.value(QStringLiteral("SUEnableAutomaticChecks")), QVariant(!seeded));
    }
}

TEST(Updates, DailyCheckWaitsForADaySinceTheLastOne)
{
    constexpr double Now = 1'800'000'000;
    constexpr double Hour = 3600;
    struct Case
    {
        const char *name;
        double lastCheck;
        double delay;
    };
    for (const Case &c : {
             Case{"never checked", 0, Updates::LaunchDelaySeconds},
             Case{"two days ago", Now - 48 * Hour, Updates::LaunchDelaySeconds},
             Case{"an hour ago", Now - Hour, 23 * Hour},
             Case{"a minute short of a day", Now - 24 * Hour + 30, Updates::LaunchDelaySeconds},
             Case{"just now", Now, 24 * Hour},
             Case{"in the future", Now + 5 * Hour, 24 * Hour},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Updates::dailyCheckDelaySeconds(Now, c.lastCheck), c.delay);
    }
}

// A check records when it began, so the next daily one waits a day after it.
TEST(Updates, CheckRecordsItsTime)
{
    UpdaterRig rig;
    rig.publish(release());
    rig.make();
    ASSERT_TRUE(rig.check(false));
    EXPECT_EQ(rig.defaults.real(QStringLiteral("SULastCheckTime")), rig.clock.time);
}

} // namespace

namespace {

TEST(UpdateSetup, ReadsOnlyTextKeys)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray entries;
        bool on;
        const char *feed;
        bool daily;
    };
    for (const Case &c : {
             Case{"all set",
                  "<key>SUPublicEDKey</key><string>a2V5</string>"
                  "<key>SUFeedURL</key><string>https://example.org/feed.json?a=1&amp;b=2</string>"
                  "<key>SUEnableAutomaticChecks</key><true/>",
                  true, "https://example.org/feed.json?a=1&b=2", true},
             Case{"empty key", "<key>SUPublicEDKey</key><string></string>", false, "", false},
             Case{"key as data", "<key>SUPublicEDKey</key><data>a2V5</data>", false, "", false},
             Case{"key as number", "<key>SUPublicEDKey</key><integer>7</integer>", false, "", false},
             Case{"daily as text", "<key>SUEnableAutomaticChecks</key><string>YES</string>", false, "", false},
             Case{"nothing", "", false, "", false},
         }) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".plist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + c.entries
                   + "</dict></plist>\n");
        file.close();

        const UpdateSetup setup = UpdateSetup::read(path);
        EXPECT_EQ(setup.isOn(), c.on);
        EXPECT_EQ(setup.feedUrl, QUrl(QString::fromLatin1(c.feed)));
        EXPECT_EQ(setup.checksDailyByDefault, c.daily);
    }
    EXPECT_FALSE(UpdateSetup::read(dir.filePath(QStringLiteral("missing.plist"))).isOn());
}

// The build's own Info.plist carries what the build was configured with:
// by default no key, so updating is off.
TEST(UpdateSetup, BuildTreeInfoPlistCarriesTheConfiguredKey)
{
    const QVariantMap info = infoplist::read(QStringLiteral(KIVIMO_BUILD_INFO_PLIST));
    ASSERT_EQ(info.value(QStringLiteral("SUPublicEDKey")).typeId(), QMetaType::QString);
    const UpdateSetup setup = UpdateSetup::read(QStringLiteral(KIVIMO_BUILD_INFO_PLIST));
    EXPECT_EQ(setup.publicKey, QStringLiteral(KIVIMO_UPDATE_PUBLIC_KEY));
    EXPECT_EQ(setup.isOn(), !QStringLiteral(KIVIMO_UPDATE_PUBLIC_KEY).isEmpty());
    EXPECT_EQ(setup.feedUrl, QUrl(QStringLiteral(KIVIMO_UPDATE_FEED_URL)));
}

} // namespace
