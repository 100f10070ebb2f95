// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/notify/notifier.h"
#include "core/identity/info_plist.h"
#include "shell/updates/update_setup.h"
#include "support/log_capture.h"
#include "updater_rig.h"

namespace {

// Drives Updates end to end through UpdaterRig against a loopback HTTP server. Tests publish a
// signed release, run user or scheduled checks, and assert on what was found, the failure text,
// the app log, window requests and posted notifications. A user check asks for the update window
// at once and again with its answer. A scheduled check opens no window and posts a reminder only
// for a newer version. Refusals cover bad signatures, oversized or malformed feeds, older replays
// remembered across restarts, slow or hostile servers, and broken Info.plist setup; UpdateSetup is
// also read directly.
const QString Feed = QString::fromLatin1(UpdaterRig::FeedPath);
const QString Signature = QString::fromLatin1(UpdaterRig::SignaturePath);

// A 1000-byte archive keeps feeds small; the version varies for comparison against the rig's
// current 0.1.0.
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
    // A good check fetches the feed, then its signature, and not the archive.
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
        // What the window says.
        const char *failure;
        // Arranges the server for the row; feedUrl, when not empty, replaces the server's feed
        // address.
        std::function<void(UpdaterRig &, const QByteArray &feed)> serve;
        QUrl feedUrl = {};
    };
    // Cut-off JSON, correctly signed, so the signature passes and parsing fails.
    const QByteArray garbage = "{\"version\": \"2.1\", \"archive\": ";
    // 2 MiB of spaces appended pushes the feed past the 1,048,576-byte cap that the log reason
    // names.
    const QByteArray oversized = QByteArray(2 * 1024 * 1024, ' ');
    const std::vector<Case> cases{
        {"signed by another key", "is not signed by this build's key",
         "The update server's answer did not carry Kivimo's signature, so it was ignored.",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed);
             rig.server.serve(Signature, other.signFeed(feed));
         }},
        {"truncated", "is not signed by this build's key",
         "The update server's answer did not carry Kivimo's signature, so it was ignored.",
         [](UpdaterRig &rig, const QByteArray &feed) {
             // Half the feed against the whole feed's signature, so it fails as unsigned, not as
             // bad JSON.
             rig.server.serve(Feed, feed.left(feed.size() / 2));
             rig.server.serve(Signature, rig.key.signFeed(feed));
         }},
        {"cut off mid-transfer",
         "feed.json: ", "Kivimo couldn't reach the update server. Check your connection and try again.",
         [](UpdaterRig &rig, const QByteArray &feed) {
             // The body stops at half the feed mid-transfer, which counts as a network failure on
             // feed.json, not as a signature failure.
             rig.server.serve(Feed, LoopbackHttpServer::Answer{feed, true, feed.size() / 2});
             rig.server.serve(Signature, rig.key.signFeed(feed));
         }},
        {"oversized with its length announced", "feed.json: more than 1048576 bytes",
         "The update server's answer is not a Kivimo update.",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed + oversized);
             rig.server.serve(Signature, rig.key.signFeed(feed + oversized));
         }},
        {"oversized without a length", "feed.json: more than 1048576 bytes",
         "The update server's answer is not a Kivimo update.",
         [&](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, LoopbackHttpServer::Answer{feed + oversized, false});
             rig.server.serve(Signature, rig.key.signFeed(feed + oversized));
         }},
        {"signed garbage", "feed.json: not a JSON object", "The update server's answer is not a Kivimo update.",
         [&](UpdaterRig &rig, const QByteArray &) {
             rig.server.serve(Feed, garbage);
             rig.server.serve(Signature, rig.key.signFeed(garbage));
         }},
        {"garbage signature", "feed.json.sig is not a base64 Ed25519 signature",
         "The update server's answer did not carry Kivimo's signature, so it was ignored.",
         [](UpdaterRig &rig, const QByteArray &feed) {
             rig.server.serve(Feed, feed);
             rig.server.serve(Signature, "not a signature at all");
         }},
        {"no signature",
         "feed.json.sig: ", "Kivimo couldn't reach the update server. Check your connection and try again.",
         [](UpdaterRig &rig, const QByteArray &feed) { rig.server.serve(Feed, feed); }},
        {"unreachable", "feed.json: ", "Kivimo couldn't reach the update server. Check your connection and try again.",
         [](UpdaterRig &, const QByteArray &) {}, LoopbackHttpServer::unreachableUrl(Feed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        // The feed is built per rig because each rig makes its own key.
        c.serve(rig, release().feed(rig.key, QStringLiteral("kivimo-2.1.tar.gz")));
        Updates &updates = rig.make(rig.key.publicText(), c.feedUrl.isEmpty() ? rig.server.url(Feed) : c.feedUrl);
        LogCapture log;

        ASSERT_TRUE(rig.check(true));
        // The user's click gets the window at once and, at the end, why.
        EXPECT_EQ(rig.windows.asked, (QStringList{QStringLiteral("open:update"), QStringLiteral("open:update")}));
        EXPECT_EQ(updates.failure(), QLatin1String(c.failure));
        // Cleared so the background check that follows can be shown to open no window of its own.
        rig.windows.asked.clear();
        rig.updates->checkInBackground();
        ASSERT_TRUE(waitUntil([&] { return !updates.checking(); }, 15'000));

        EXPECT_FALSE(updates.found());
        // One line for the user check and one for the background check, each carrying the row's
        // reason.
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
    // Neither an empty key nor a missing plist may turn updating on. This holds even with
    // SUEnableAutomaticChecks true in defaults, and in the plist for the empty-key row.
    for (const Case &c : {Case{"empty key", QString()}, Case{"no Info.plist", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        rig.publish(release());
        rig.defaults.setValue(QStringLiteral("SUEnableAutomaticChecks"), true);
        Updates *updates = nullptr;
        if (c.key) {
            updates = &rig.make(*c.key, rig.server.url(Feed), true);
        } else {
            // Built directly because make writes an Info.plist, which this row must not have.
            rig.updates =
                std::make_unique<Updates>(rig.defaults, rig.notifier, rig.windows, rig.clock, rig.network,
                                          rig.dir.filePath(QStringLiteral("missing.plist")), QStringLiteral("0.1.0"));
            updates = rig.updates.get();
        }
        LogCapture log;

        EXPECT_FALSE(updates->isOn());
        EXPECT_FALSE(updates->checksDaily());
        updates->checkNow();
        updates->checkInBackground();
        updates->setChecksDaily(true);
        // Every entry point is tried and events drained, so any fetch, log line or window request
        // would have shown up.
        processPendingEvents();

        EXPECT_FALSE(updates->checking());
        EXPECT_TRUE(rig.server.requested.isEmpty());
        // Not even a log line, unlike a malformed key, which logs each failed check.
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

    // The key is rejected before any request is made, so the server sees nothing.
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
    // The "update" identifier is what a later click on the reminder is routed by.
    EXPECT_EQ(posted.identifier, QStringLiteral("update"));
    EXPECT_TRUE(rig.windows.asked.isEmpty());
}

TEST(Updates, UserCheckOpensTheWindowInstead)
{
    UpdaterRig rig;
    rig.publish(release());
    rig.make();

    ASSERT_TRUE(rig.check(true));

    // At once, then again with the answer.
    EXPECT_EQ(rig.windows.asked, (QStringList{QStringLiteral("open:update"), QStringLiteral("open:update")}));
    EXPECT_TRUE(rig.center.requests().isEmpty());
    EXPECT_TRUE(rig.updates->failure().isEmpty());
}

// Only a newer version counts; a user's check still answers in the window.
TEST(Updates, SameOrOlderVersionIsNoUpdate)
{
    // 0.1 compares equal to the current 0.1.0, so it is no update either.
    for (const char *version : {"0.1.0", "0.1", "0.0.9"}) {
        SCOPED_TRACE(version);
        UpdaterRig rig;
        rig.publish(release(QString::fromLatin1(version)));
        Updates &updates = rig.make();

        // A scheduled check that finds nothing posts nothing and opens no window.
        ASSERT_TRUE(rig.check(false));
        EXPECT_FALSE(updates.found());
        EXPECT_TRUE(rig.center.requests().isEmpty());
        EXPECT_TRUE(rig.windows.asked.isEmpty());

        ASSERT_TRUE(rig.check(true));
        EXPECT_FALSE(updates.found());
        EXPECT_EQ(rig.windows.asked, (QStringList{QStringLiteral("open:update"), QStringLiteral("open:update")}));
    }
}

// The click reaches the updater the way the app routes it: the monitor's
// notifier receives it and announces it in process.
TEST(Updates, ReminderClickOpensTheWindowAndChecksAgain)
{
    UpdaterRig rig;
    rig.publish(release());
    Updates &updates = rig.make();
    // A second Notifier on the same centre becomes delegate, as the monitor's does in the app. Its
    // click counter shows the update reminder's click is not taken as its own.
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
    // The click's check fetches the feed and signature again, after the scheduled check's pair.
    EXPECT_EQ(rig.server.requested, (QStringList{Feed, Signature, Feed, Signature}));
    // The click's check answers in the window, so no second reminder is posted.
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

        // The setter writes SUEnableAutomaticChecks into defaults, overriding the plist's seed.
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
             // The delay is the time left until a day after the last check, but no less than
             // LaunchDelaySeconds. An hour ago gives 23 h, and 30 seconds left gives
             // LaunchDelaySeconds. A last check just now or in the future gives a full 24 h.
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
    // Compared against the fake clock's time, read from defaults as a number.
    EXPECT_EQ(rig.defaults.real(QStringLiteral("SULastCheckTime")), rig.clock.time);
}

} // namespace

namespace {

// A replayed older feed, signed as it was then, cannot take back a newer
// offer: not in the same run, not after a restart.
TEST(Updates, OlderFeedsThanSeenAreRefused)
{
    const QString older = QStringLiteral(
        "The update server offered an older update than one seen before, so it was "
        "ignored.");
    struct Case
    {
        const char *name;
        Release replay;
        // Part of the log line.
        const char *reason;
    };
    Release newest = release(QStringLiteral("0.5"));
    newest.issued = 1'800'000'000;
    Release lower = release(QStringLiteral("0.2"));
    lower.issued = 1'700'000'000;
    Release lowerLater = release(QStringLiteral("0.2"));
    lowerLater.issued = 1'900'000'000;
    Release sameEarlier = release(QStringLiteral("0.5"));
    sameEarlier.issued = 1'799'999'999;
    const Release undated = release(QStringLiteral("0.5"));
    // Version is compared first: a lower version is refused whatever its issue time. For the same
    // version, an earlier issue time is refused, and so is a missing one, which reads as 0.
    const std::vector<Case> cases{
        {"lower version", lower, "offers 0.2, below 0.5 offered before"},
        {"lower version, later issue time", lowerLater, "offers 0.2, below 0.5 offered before"},
        {"same version, issued earlier", sameEarlier, "issued at 1799999999, before the feed seen last (1800000000)"},
        {"no issue time after one with", undated, "issued at 0, before the feed seen last"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        rig.publish(newest);
        Updates &updates = rig.make();
        ASSERT_TRUE(rig.check(true));
        ASSERT_TRUE(updates.found());
        ASSERT_EQ(updates.found()->version, QStringLiteral("0.5"));

        rig.publish(c.replay);
        LogCapture log;
        ASSERT_TRUE(rig.check(true));
        ASSERT_TRUE(updates.found());
        // The earlier offer stays found, and failure explains the refusal.
        EXPECT_EQ(updates.found()->version, QStringLiteral("0.5"));
        EXPECT_EQ(updates.failure(), older);
        ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
        EXPECT_TRUE(log.in(QStringLiteral("app")).at(0).message.contains(QLatin1String(c.reason)))
            << log.in(QStringLiteral("app")).at(0).message.toStdString();

        // What was seen outlives the run.
        rig.updates.reset();
        Updates &again = rig.make();
        ASSERT_TRUE(rig.check(false));
        EXPECT_FALSE(again.found());
        EXPECT_TRUE(rig.center.requests().isEmpty());
    }
}

// Feeds signed before issue times existed still work, and a newer feed, or
// the same one reissued later, replaces what was seen.
TEST(Updates, NewerOrReissuedFeedsAreTaken)
{
    UpdaterRig rig;
    rig.publish(release(QStringLiteral("0.5")));
    Updates &updates = rig.make();
    ASSERT_TRUE(rig.check(true));
    ASSERT_TRUE(updates.found());

    // The first feed had no issue time; the same version now carrying one is taken, replacing its
    // notes.
    Release reissued = release(QStringLiteral("0.5"));
    reissued.notes = QStringLiteral("Reissued.");
    reissued.issued = 1'800'000'000;
    rig.publish(reissued);
    ASSERT_TRUE(rig.check(true));
    ASSERT_TRUE(updates.found());
    EXPECT_EQ(updates.found()->notes, QStringLiteral("Reissued."));

    Release next = release(QStringLiteral("0.6"));
    next.issued = 1'800'000'100;
    rig.publish(next);
    ASSERT_TRUE(rig.check(true));
    ASSERT_TRUE(updates.found());
    EXPECT_EQ(updates.found()->version, QStringLiteral("0.6"));
    // An accepted feed leaves no failure text behind.
    EXPECT_TRUE(updates.failure().isEmpty());
}

// A server that drips, withholds or floods cannot hold a check: each ends
// by its deadline, and the user's click still gets its answer.
TEST(Updates, SlowOrHostileServersEndTheCheck)
{
    const QString unreachable = QStringLiteral(
        "Kivimo couldn't reach the update server. Check your connection and try "
        "again.");
    struct Case
    {
        const char *name;
        LoopbackHttpServer::Answer answer;
        const char *reason;
    };
    LoopbackHttpServer::Answer drip;
    drip.dripMs = 100;
    LoopbackHttpServer::Answer withheld;
    withheld.withhold = true;
    LoopbackHttpServer::Answer toHttp;
    toHttp.location = "http://192.0.2.1/feed.json";
    LoopbackHttpServer::Answer headers;
    // 2^40 header bytes offered, far past what a fetch should read.
    headers.headerBytes = qint64(1) << 40;
    const std::vector<Case> cases{
        {"drips a byte at a time", drip, "not done within 2 s"},
        {"withholds the answer", withheld, "feed.json: "},
        {"redirects to plain http", toHttp, "redirected to http://192.0.2.1/feed.json, which is not https"},
        {"sends endless headers", headers, "feed.json: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        const QByteArray feed = release().feed(rig.key, QStringLiteral("kivimo-2.1.tar.gz"));
        LoopbackHttpServer::Answer answer = c.answer;
        answer.body = feed;
        rig.server.serve(Feed, answer);
        rig.server.serve(Signature, rig.key.signFeed(feed));
        Updates &updates = rig.make();
        // With these limits the dripping row fails on the 2-second bound its log reason names.
        updates.setFetchLimits(FetchLimits{1'000, 2'000});
        LogCapture log;

        // A scheduled check hangs; the user asks meanwhile.
        updates.checkInBackground();
        ASSERT_TRUE(updates.checking());
        ASSERT_TRUE(rig.check(true));

        EXPECT_EQ(rig.windows.asked, (QStringList{QStringLiteral("open:update"), QStringLiteral("open:update")}));
        EXPECT_EQ(updates.failure(), unreachable);
        EXPECT_FALSE(updates.found());
        // Only one line, though two checks were asked: the user's request ended with the one
        // already running.
        ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
        EXPECT_TRUE(log.in(QStringLiteral("app")).at(0).message.contains(QLatin1String(c.reason)))
            << log.in(QStringLiteral("app")).at(0).message.toStdString();
        // The feed fails first, so the signature is never requested.
        EXPECT_FALSE(rig.server.requested.contains(Signature));
        if (c.answer.headerBytes > 0) {
            // Headers must be cut off far below the 2^40 bytes offered.
            EXPECT_LT(rig.server.headerBytesSent, 64 * 1024 * 1024) << "the header block is bounded";
        }
    }
}

// A redirect within this machine is followed; plain http elsewhere is not.
TEST(Updates, RedirectsOnlyToAllowedAddresses)
{
    UpdaterRig rig;
    rig.publish(release());
    const QByteArray feed = release().feed(rig.key, QStringLiteral("kivimo-2.1.tar.gz"));
    rig.server.serve(QStringLiteral("/moved.json"), feed);
    LoopbackHttpServer::Answer moved;
    moved.location = rig.server.url(QStringLiteral("/moved.json")).toEncoded();
    rig.server.serve(Feed, moved);
    rig.server.serve(Signature, rig.key.signFeed(feed));
    Updates &updates = rig.make();

    ASSERT_TRUE(rig.check(true));
    ASSERT_TRUE(updates.found());
    // The signature is fetched beside the original feed address, not beside the one it was
    // redirected to.
    EXPECT_EQ(rig.server.requested, (QStringList{Feed, QStringLiteral("/moved.json"), Signature}));
}

// The build's feed address must be https (or this machine's).
TEST(Updates, PlainHttpFeedIsNeverFetched)
{
    UpdaterRig rig;
    rig.publish(release());
    Updates &updates = rig.make(rig.key.publicText(), QUrl(QStringLiteral("http://updates.example.org/feed.json")));
    LogCapture log;

    ASSERT_TRUE(rig.check(true));

    // The http feed address is rejected before any request is made.
    EXPECT_TRUE(rig.server.requested.isEmpty());
    EXPECT_EQ(updates.failure(), QStringLiteral("Updates are not set up correctly in this build of Kivimo."));
    ASSERT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_EQ(log.in(QStringLiteral("app")).at(0).message,
              QStringLiteral("Update check failed: SUFeedURL in Info.plist is not an https address"));
}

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
             // Only a string key turns updating on; data and integer forms are ignored. Daily
             // checks need a true element, not the text YES. The &amp; in the URL is unescaped by
             // the plist reader.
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
        // Each row gets its own file, named after the row.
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
    // The key entry is present as a string even when the build was configured without one.
    ASSERT_EQ(info.value(QStringLiteral("SUPublicEDKey")).typeId(), QMetaType::QString);
    const UpdateSetup setup = UpdateSetup::read(QStringLiteral(KIVIMO_BUILD_INFO_PLIST));
    EXPECT_EQ(setup.publicKey, QStringLiteral(KIVIMO_UPDATE_PUBLIC_KEY));
    // Updating is on exactly when the build was given a key.
    EXPECT_EQ(setup.isOn(), !QStringLiteral(KIVIMO_UPDATE_PUBLIC_KEY).isEmpty());
    EXPECT_EQ(setup.feedUrl, QUrl(QStringLiteral(KIVIMO_UPDATE_FEED_URL)));
}

} // namespace
