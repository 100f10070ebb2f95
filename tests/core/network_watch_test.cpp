// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "core/network/network_watch.h"
#include "link/requirement.h"
#include "support/event_loop.h"
#include "support/fake_extension_activation.h"
#include "support/fake_filter_manager.h"
#include "support/fake_usage_connector.h"
#include "support/log_capture.h"
#include "support/memory_workspace.h"

namespace {

using State = NetworkWatch::State;
using Records = std::optional<QList<NetUsage>>;

// Team is the signing team the watch is given; Installed lies under Prefix, as the availability
// check requires of the executable.
const QString Team = QStringLiteral("TEAM42");
const QString Prefix = QStringLiteral("/usr/local");
const QString Installed = QStringLiteral("/usr/local/bin/kivimo");
// The single info line logged when this copy cannot run the extension.
const QString UnavailableLine =
    QStringLiteral("Network watch unavailable: the extension installs from /Applications, signed by a team");

// Places the given value as the NetworkExtension entry of the top-level dict, so cases can vary
// its type and content.
QString writePlist(const QTemporaryDir &dir, const QByteArray &networkExtension)
{
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("<plist version=\"1.0\"><dict><key>NetworkExtension</key>" + networkExtension + "</dict></plist>");
    return path;
}

// Fixture with fakes for the filter manager, extension activation, usage connector and workspace.
// dir must stay declared above plist, since plist's initializer writes into it.
class NetworkWatchTest : public ::testing::Test
{
protected:
    NetworkWatchTest() { ensureCoreApplication(); }

    // A nullopt team stands for an unsigned copy.
    std::unique_ptr<NetworkWatch> make(std::optional<QString> team = Team, QString executable = Installed)
    {
        NetworkWatch::Setup setup{std::move(team), std::move(executable), Prefix, plist};
        return std::make_unique<NetworkWatch>(NetworkWatch::Services{filter, activation, connector, workspace}, setup);
    }

    // A watch that started with the filter's configuration as given.
    std::unique_ptr<NetworkWatch> started(FakeFilterManager::Configuration configuration)
    {
        filter.saved = configuration;
        auto watch = make();
        watch->start();
        return watch;
    }

    QTemporaryDir dir;
    QString plist =
        writePlist(dir, "<dict><key>NEMachServiceName</key><string>io.kivimo.Kivimo.network</string></dict>");
    FakeFilterManager filter;
    FakeExtensionActivation activation;
    FakeUsageConnector connector;
    MemoryWorkspace workspace;
};

// The watch is unavailable without a team or with an empty one, or when the executable is not
// under Prefix, which is checked by path component, so /usr/localx fails. It is also unavailable
// when the plist's NetworkExtension is not a dict holding a text NEMachServiceName. start then
// logs exactly one info line and never loads the filter; turnOn, takeUsage and the state stay
// inert, and no connection is attempted.
TEST_F(NetworkWatchTest, ACopyThatCannotRunTheExtensionStaysUnavailable)
{
    struct Case
    {
        const char *name;
        std::optional<QString> team;
        QString executable;
        QByteArray extension;
    };
    const QByteArray good = "<dict><key>NEMachServiceName</key><string>io.kivimo.Kivimo.network</string></dict>";
    const QList<Case> cases{
        {"unsigned", std::nullopt, Installed, good},
        {"empty team", QString(), Installed, good},
        {"downloads", Team, QStringLiteral("/root/Downloads/kivimo/bin/kivimo"), good},
        {"prefix sibling", Team, QStringLiteral("/usr/localx/bin/kivimo"), good},
        {"no service name", Team, Installed, "<dict><key>Other</key><string>x</string></dict>"},
        {"service name not a text", Team, Installed, "<dict><key>NEMachServiceName</key><integer>3</integer></dict>"},
        {"extension not a dictionary", Team, Installed, "<string>io.kivimo.Kivimo.network</string>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plist = writePlist(dir, c.extension);
        // The filter and activation fakes are shared across cases, so the load count is reset and
        // a fresh LogCapture collects only this watch's lines.
        filter.loads = 0;
        LogCapture log;
        auto watch = make(c.team, c.executable);
        watch->start();
        EXPECT_EQ(watch->state(), State::Unavailable);
        const QList<LogCapture::Line> lines = log.in(QStringLiteral("network"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.at(0).type, QtInfoMsg);
        EXPECT_EQ(lines.at(0).message, UnavailableLine);
        EXPECT_EQ(filter.loads, 0);

        watch->turnOn();
        EXPECT_TRUE(activation.requests.isEmpty());
        EXPECT_FALSE(watch->turningOn());
        EXPECT_FALSE(watch->takeUsage([](const Records &) { ADD_FAILURE(); }));
        EXPECT_EQ(watch->state(), State::Unavailable);
    }
    EXPECT_TRUE(connector.attempts.isEmpty());
}

// An existing, enabled configuration makes start report On and activate the extension named by the
// plist's service, asking to replace any installed copy. Finishing that activation saves nothing.
// A watch started with no configuration is Off and sends no request, so the shared count stays at
// the first watch's one.
TEST_F(NetworkWatchTest, StartReadsTheFilterAndActivatesAnExistingConfigurationWithoutSavingIt)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    EXPECT_EQ(watch->state(), State::On);
    ASSERT_EQ(activation.requests.size(), 1);
    EXPECT_EQ(activation.requests.at(0).extensionID, QStringLiteral("io.kivimo.Kivimo.network"));
    EXPECT_EQ(activation.requests.at(0).callbacks.actionForReplacingExtension(),
              ExtensionActivation::ReplacementAction::Replace);

    activation.requests.at(0).callbacks.didFinish();
    EXPECT_TRUE(filter.saves.isEmpty());
    EXPECT_EQ(watch->state(), State::On);

    auto fresh = started({});
    EXPECT_EQ(fresh->state(), State::Off);
    EXPECT_EQ(activation.requests.size(), 1) << "no configuration, nothing to activate";
}

// needsUserApproval moves the watch to Waiting and logs once. Waiting ends only on a filter
// change: an existing but disabled configuration keeps it, an enabled one gives On, and disabling
// it again gives Off.
TEST_F(NetworkWatchTest, ApprovalWaitsUntilTheConfigurationIsEnabled)
{
    auto watch = started({});
    watch->turnOn();
    ASSERT_EQ(activation.requests.size(), 1);
    LogCapture log;
    activation.requests.at(0).callbacks.needsUserApproval();
    EXPECT_EQ(watch->state(), State::Waiting);
    ASSERT_EQ(log.in(QStringLiteral("network")).size(), 1);
    EXPECT_EQ(log.in(QStringLiteral("network")).at(0).message,
              QStringLiteral("Network extension waiting for approval in System Settings"));

    filter.change({true, false, QStringLiteral("Kivimo")});
    EXPECT_EQ(watch->state(), State::Waiting);
    filter.change({true, true, QStringLiteral("Kivimo")});
    EXPECT_EQ(watch->state(), State::On);
    filter.change({true, false, QStringLiteral("Kivimo")});
    EXPECT_EQ(watch->state(), State::Off);
}

// turnOn stays pending until activation finishes, then saves an existing, enabled configuration
// with the default description. stateChanged fires once, with On.
TEST_F(NetworkWatchTest, AFinishedTurnOnConfiguresAndSavesTheFilter)
{
    auto watch = started({});
    QList<State> seen;
    QObject::connect(watch.get(), &NetworkWatch::stateChanged, [&] { seen << watch->state(); });
    watch->turnOn();
    EXPECT_TRUE(watch->turningOn());
    activation.requests.at(0).callbacks.didFinish();
    EXPECT_FALSE(watch->turningOn());
    ASSERT_EQ(filter.saves.size(), 1);
    EXPECT_EQ(filter.saves.at(0), (FakeFilterManager::Configuration{true, true, QStringLiteral("Kivimo")}));
    EXPECT_EQ(watch->state(), State::On);
    EXPECT_EQ(seen, QList<State>{State::On});

    // A configuration that exists keeps its own description.
    filter.saved = {true, false, QStringLiteral("Mine")};
    watch->turnOn();
    activation.requests.last().callbacks.didFinish();
    EXPECT_EQ(filter.saves.last(), (FakeFilterManager::Configuration{true, true, QStringLiteral("Mine")}));
}

// Whether activation fails or the save after it fails, the watch ends Off, no longer turning on,
// with exactly one critical line carrying the error text.
TEST_F(NetworkWatchTest, FailuresAreLoggedOnceAndEndOff)
{
    struct Case
    {
        const char *name;
        std::function<void(NetworkWatch &)> act;
        QString line;
    };
    const QList<Case> cases{
        {"activation failed",
         [&](NetworkWatch &watch) {
             watch.turnOn();
             activation.requests.last().callbacks.didFail(QStringLiteral("no unit"));
         },
         QStringLiteral("Network extension not installed: no unit")},
        {"save failed",
         [&](NetworkWatch &watch) {
             filter.saveError = QStringLiteral("denied");
             watch.turnOn();
             activation.requests.last().callbacks.didFinish();
         },
         QStringLiteral("Can't turn the filter on: denied")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        filter.saveError.reset();
        auto watch = started({true, true, QStringLiteral("Kivimo")});
        ASSERT_EQ(watch->state(), State::On);
        LogCapture log;
        c.act(*watch);
        EXPECT_EQ(watch->state(), State::Off);
        EXPECT_FALSE(watch->turningOn());
        const QList<LogCapture::Line> lines = log.in(QStringLiteral("network"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
        EXPECT_EQ(lines.at(0).message, c.line);
    }
}

// A configuration that did not load is never saved: it would overwrite the
// real one with empty values.
TEST_F(NetworkWatchTest, NothingIsSavedAfterAFailedLoad)
{
    // Each action is run with loading failing: it logs the load error once, saves nothing and
    // leaves the state On, so every save waits on a fresh load.
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    filter.loadError = QStringLiteral("bus gone");
    for (const auto &act : {std::function<void()>([&] {
                                watch->turnOn();
                                activation.requests.last().callbacks.didFinish();
                            }),
                            std::function<void()>([&] { watch->turnOff(); })}) {
        LogCapture log;
        act();
        EXPECT_TRUE(filter.saves.isEmpty());
        const QList<LogCapture::Line> lines = log.in(QStringLiteral("network"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.at(0).message, QStringLiteral("Can't load the filter settings: bus gone"));
        EXPECT_EQ(watch->state(), State::On);
    }

    // At start a failed load is logged and the state follows what the
    // manager holds: nothing, for one that never loaded.
    FakeFilterManager unloaded;
    unloaded.loadError = QStringLiteral("bus gone");
    LogCapture log;
    // Built on its own manager, so the shared fake's saved configuration plays no part.
    NetworkWatch other({unloaded, activation, connector, workspace}, {Team, Installed, Prefix, plist});
    other.start();
    EXPECT_EQ(other.state(), State::Off);
    EXPECT_EQ(log.in(QStringLiteral("network")).size(), 1);
}

// turnOff saves the configuration disabled but still existing, and the state becomes Off.
TEST_F(NetworkWatchTest, TurningOffDisablesAndReloads)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    watch->turnOff();
    ASSERT_EQ(filter.saves.size(), 1);
    EXPECT_FALSE(filter.saves.at(0).enabled);
    EXPECT_TRUE(filter.saves.at(0).exists);
    EXPECT_EQ(watch->state(), State::Off);

    // A failed save is logged, and the state is what the reload finds.
    filter.saved.enabled = true;
    // refresh picks up the configuration that was enabled again, so the failed turnOff starts from
    // On.
    watch->refresh(false);
    filter.saveError = QStringLiteral("denied");
    LogCapture log;
    watch->turnOff();
    EXPECT_EQ(log.in(QStringLiteral("network")).at(0).message, QStringLiteral("Can't turn the filter off: denied"));
    EXPECT_EQ(watch->state(), State::On);

    // Waiting for approval stays waiting after turning off.
    filter.saveError.reset();
    watch->turnOn();
    activation.requests.last().callbacks.needsUserApproval();
    watch->turnOff();
    EXPECT_EQ(watch->state(), State::Waiting);
}

// openApprovalSettings hands the system security pane's URL to the workspace and nothing else.
TEST_F(NetworkWatchTest, ApprovalSettingsOpenTheSecurityPane)
{
    auto watch = make();
    watch->openApprovalSettings();
    EXPECT_EQ(workspace.opened(),
              QList<QUrl>{QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security"))});
}

// makeConnection connects to the plist's service with a requirement built by requirementText from
// that service and Team. Once an invalidation has been processed, the watch drops the connection
// and the fake's record of it reads null. takeUsage then connects again, reuses the live
// connection for the next take, and returns false without a callback once connecting fails.
TEST_F(NetworkWatchTest, TheConnectionRequiresTheExtensionOfTheSameTeamAndIsRemadeAfterItBreaks)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    UsageConnection *first = watch->makeConnection();
    ASSERT_TRUE(first);
    ASSERT_EQ(connector.attempts.size(), 1);
    EXPECT_EQ(connector.attempts.at(0).serviceName, QStringLiteral("io.kivimo.Kivimo.network"));
    EXPECT_EQ(connector.attempts.at(0).requirement, requirementText(QStringLiteral("io.kivimo.Kivimo.network"), Team));
    EXPECT_EQ(watch->connection(), first);

    connector.last()->invalidate();
    processPendingEvents();
    EXPECT_EQ(watch->connection(), nullptr);
    EXPECT_TRUE(connector.made.at(0).isNull());

    EXPECT_TRUE(watch->takeUsage({}));
    EXPECT_EQ(connector.attempts.size(), 2);
    EXPECT_TRUE(watch->takeUsage({}));
    EXPECT_EQ(connector.attempts.size(), 2) << "a live connection is reused";
    EXPECT_EQ(connector.last()->takes.size(), 2);

    connector.connects = false;
    connector.last()->invalidate();
    processPendingEvents();
    EXPECT_FALSE(watch->takeUsage([](const Records &) { ADD_FAILURE(); }));
}

// Answers reach the callback only from waitForAnswers, never inside reply. Only an array whose
// every object has all five keys counts as records, and an hour of 0 becomes
// ReferenceDateOffsetSeconds. "[]" gives an empty list, while empty data, garbage, a missing
// bytesOut or an error give nullopt.
TEST_F(NetworkWatchTest, AnswersArriveLaterAndOnlyAWholeArrayIsRecords)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    struct Case
    {
        const char *name;
        std::function<void(FakeUsageConnection::Take &)> answer;
        Records expected;
    };
    const QList<Case> cases{
        {"records",
         [](auto &take) {
             take.reply(R"([{"path":"/usr/bin/curl","host":"example.org","hour":0,"bytesIn":1,"bytesOut":2}])");
         },
         QList<NetUsage>{
             {QStringLiteral("/usr/bin/curl"), QStringLiteral("example.org"), ReferenceDateOffsetSeconds, 1, 2}}},
        {"empty drain", [](auto &take) { take.reply("[]"); }, QList<NetUsage>{}},
        {"empty data", [](auto &take) { take.reply({}); }, std::nullopt},
        {"garbage", [](auto &take) { take.reply("\x01{not json"); }, std::nullopt},
        {"missing key", [](auto &take) { take.reply(R"([{"path":"","host":"","hour":0,"bytesIn":1}])"); },
         std::nullopt},
        {"error", [](auto &take) { take.onError(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Records> got;
        ASSERT_TRUE(watch->takeUsage([&](const Records &records) { got = records; }));
        // Removing the pending take keeps each case answering its own request.
        FakeUsageConnection::Take take = connector.last()->takes.takeFirst();
        c.answer(take);
        EXPECT_FALSE(got) << "delivered inside the answer";
        watch->waitForAnswers(std::chrono::seconds(5));
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
    }
}

// With no answer, waitForAnswers returns at its deadline without delivering; the check allows 90
// ms for a 100 ms wait. A later reply is still delivered by the event loop, and with nothing
// pending a 30 s wait returns at once.
TEST_F(NetworkWatchTest, WaitingForAnAnswerThatNeverComesEndsAtTheDeadline)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    bool delivered = false;
    ASSERT_TRUE(watch->takeUsage([&](const Records &) { delivered = true; }));
    QElapsedTimer timer;
    timer.start();
    watch->waitForAnswers(std::chrono::milliseconds(100));
    EXPECT_FALSE(delivered);
    EXPECT_GE(timer.elapsed(), 90);

    // The late answer is still delivered, and waiting with nothing asked returns at once.
    connector.last()->takes.takeFirst().reply("[]");
    processPendingEvents();
    EXPECT_TRUE(delivered);
    timer.restart();
    watch->waitForAnswers(std::chrono::seconds(30));
    EXPECT_LT(timer.elapsed(), 5000);
}

// The monitor's pull: every pull gets exactly one answer, carrying the
// context and away start it was made with.
TEST_F(NetworkWatchTest, APullIsAnsweredOnceWithItsOwnMoment)
{
    struct Arrival
    {
        Records records;
        MacContext context;
        Date awaySince;
    };
    QList<Arrival> arrivals;
    // Records every usageArrived with the context and away start it carries.
    const auto listen = [&](NetworkWatch &watch) {
        QObject::connect(&watch, &UsagePull::usageArrived,
                         [&](const Records &records, MacContext context, Date awaySince) {
                             arrivals << Arrival{records, context, awaySince};
                         });
    };

    // A watch with no team has nobody to ask, so pull emits usageArrived at once with nullopt
    // records.
    auto unavailable = make(std::nullopt);
    listen(*unavailable);
    unavailable->start();
    unavailable->pull(MacContext::idle, 100);
    ASSERT_EQ(arrivals.size(), 1) << "nobody to ask: answered at once";
    EXPECT_FALSE(arrivals.at(0).records);
    EXPECT_FALSE(unavailable->isOn());

    arrivals.clear();
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    listen(*watch);
    EXPECT_TRUE(watch->isOn());
    // Two pulls stay unanswered until waitForAnswers; their answers then arrive in order, the
    // empty array as an empty list and the error as nullopt, each with its own pull's context and
    // away start.
    watch->pull(MacContext::locked, 200);
    watch->pull(MacContext::active, 300);
    EXPECT_TRUE(arrivals.isEmpty());
    connector.last()->takes.takeFirst().reply("[]");
    connector.last()->takes.takeFirst().onError();
    watch->waitForAnswers(std::chrono::seconds(5));
    ASSERT_EQ(arrivals.size(), 2);
    EXPECT_EQ(arrivals.at(0).records, Records(QList<NetUsage>{}));
    EXPECT_EQ(arrivals.at(0).context, MacContext::locked);
    EXPECT_EQ(arrivals.at(0).awaySince, 200);
    EXPECT_FALSE(arrivals.at(1).records);
    EXPECT_EQ(arrivals.at(1).context, MacContext::active);
}

// The wait at stop runs nothing else: an answer that comes while it waits is
// handed on before it returns, and other work stays queued.
TEST_F(NetworkWatchTest, WaitingHandsOnAnswersWithoutRunningTheEventLoop)
{
    auto watch = started({true, true, QStringLiteral("Kivimo")});
    // Drains what start queued, so the only queued work left is the single-shot timer below.
    processPendingEvents();
    std::optional<Records> got;
    ASSERT_TRUE(watch->takeUsage([&](const Records &records) { got = records; }));
    FakeUsageConnection *connection = connector.last();
    // The fake replies while the watch waits on it, and waits records the deadline the watch
    // passed, here the full 5 s.
    connection->onWait = [connection] { connection->takes.takeFirst().reply("[]"); };
    bool otherWorkRan = false;
    QTimer::singleShot(0, [&] { otherWorkRan = true; });
    watch->waitForAnswers(std::chrono::seconds(5));
    EXPECT_EQ(connection->waits, QList<std::chrono::milliseconds>{std::chrono::seconds(5)});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Records(QList<NetUsage>{}));
    // The answer arrived, but the timer did not run, so no event loop ran during the wait; it runs
    // at the next processing.
    EXPECT_FALSE(otherWorkRan);
    processPendingEvents();
    EXPECT_TRUE(otherWorkRan);
}

} // namespace
