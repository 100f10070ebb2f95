// SPDX-License-Identifier: MIT
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/service/usage_service.h"
#include "support/anchored_program.h"
#include "support/log_capture.h"
#include "support/run_as.h"

namespace {

const QString InfoPlist = QStringLiteral(KIVIMO_NETWORK_INFO_PLIST);
const QString ExtensionIdentifier = QStringLiteral("io.kivimo.Kivimo.network");
const QString Team = QStringLiteral(KIVIMO_TEST_TEAM);

TEST(UsageServiceIdentity, TheAppIsTheExtensionWithoutItsLastPiece)
{
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("io.kivimo.Kivimo.network")),
              QStringLiteral("io.kivimo.Kivimo"));
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("io..kivimo.Kivimo..network.")),
              QStringLiteral("io.kivimo.Kivimo"));
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("kivimo")), QString());
    EXPECT_EQ(UsageService::appIdentifier(QString()), QString());
}

TEST(UsageServiceStart, WithoutAUsableServiceNameItLogsAndDoesNotListen)
{
    QTemporaryDir dir;
    const auto plist = [&](const QByteArray &extension) {
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("<plist version=\"1.0\"><dict><key>NetworkExtension</key>" + extension + "</dict></plist>");
        return path;
    };
    const QStringList paths{
        dir.filePath(QStringLiteral("missing.plist")),
        plist("<string>io.kivimo.Kivimo.network</string>"),
        plist("<dict><key>Other</key><string>x</string></dict>"),
        plist("<dict><key>NEMachServiceName</key><integer>1</integer></dict>"),
        plist("<dict><key>NEMachServiceName</key><string>../../etc/evil</string></dict>"),
    };
    Counter counter;
    for (const QString &path : paths) {
        LogCapture log;
        UsageService service(counter, Team, ExtensionIdentifier, dir.path());
        service.start(path);
        EXPECT_FALSE(service.isListening());
        const QList<LogCapture::Line> lines = log.in(QStringLiteral("network-extension"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
        EXPECT_EQ(lines.at(0).message, QStringLiteral("No NEMachServiceName in Info.plist"));
    }
}

mode_t folderMode(const QString &folder)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(folder).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Started by hand under a strict umask, or after such a start, the daemon
// still lets users reach its socket; a folder that holds anything else is
// not its own to open.
TEST(UsageServiceStart, TheSocketFolderIsOpenToUsersWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(openToAnyone(dir.path()));
    const QString made = dir.filePath(QStringLiteral("made"));
    const QString leftOver = dir.filePath(QStringLiteral("left-over"));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    for (const QString &folder : {leftOver, shared})
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::mknod(QFile::encodeName(leftOver + QStringLiteral("/old.sock")).constData(), S_IFSOCK | 0600, 0), 0);
    QFile other(shared + QStringLiteral("/notes"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const mode_t umask = ::umask(0077);
    Counter counter;
    std::vector<std::unique_ptr<UsageService>> services;
    for (const QString &folder : {made, leftOver, shared}) {
        services.push_back(std::make_unique<UsageService>(counter, Team, ExtensionIdentifier, folder));
        services.back()->start(InfoPlist);
        EXPECT_TRUE(services.back()->isListening()) << qPrintable(folder);
    }
    ::umask(umask);
    EXPECT_EQ(folderMode(made), 0755u);
    EXPECT_EQ(folderMode(leftOver), 0755u);
    EXPECT_EQ(folderMode(shared), 0700u);

    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running peers as other accounts needs root and setpriv";
    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    const ProgramResult alice =
        runToEndAs(TestAccount{61001, 61000, {}}, app, {QStringLiteral("take"), services.front()->socketPath()});
    EXPECT_EQ(alice.output, "reply 2\n[]");
}

class UsageServiceTest : public ::testing::Test
{
protected:
    ProgramResult take(const QString &program, const QString &mode = QString())
    {
        QStringList arguments{QStringLiteral("take"), service.socketPath()};
        if (!mode.isEmpty())
            arguments.append(mode);
        return runToEnd(program, arguments);
    }

    QTemporaryDir dir;
    Counter counter;
    UsageService service{counter, Team, ExtensionIdentifier, dir.path()};
};

TEST_F(UsageServiceTest, OnlyKivimoTakesTheCountsAndBadClientsLoseThemForNobody)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    EXPECT_EQ(service.socketPath(), dir.filePath(QStringLiteral("io.kivimo.Kivimo.network.sock")));

    counter.update(FilterFlow{"1", std::nullopt, {}, QStringLiteral("192.0.2.1")}, 5, 7, false);
    for (const QString &mode : {QString(), QStringLiteral("garbage"), QStringLiteral("huge")}) {
        const ProgramResult peer = take(anchoredProgram(QStringLiteral(KIVIMO_TEST_PEER)), mode);
        EXPECT_EQ(peer.exitCode, 2) << qPrintable(mode);
        EXPECT_EQ(peer.output, "refused\n");
    }
    for (const QString &mode : {QStringLiteral("garbage"), QStringLiteral("huge")})
        EXPECT_EQ(take(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), mode).output, "refused\n") << qPrintable(mode);

    const ProgramResult app = take(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)));
    ASSERT_EQ(app.exitCode, 0);
    ASSERT_TRUE(app.output.startsWith("reply "));
    const std::optional<QList<NetUsage>> usage = decodeUsage(app.output.mid(app.output.indexOf('\n') + 1));
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->size(), 1);
    EXPECT_EQ(usage->at(0).bytesIn, 5);
    EXPECT_EQ(usage->at(0).bytesOut, 7);

    EXPECT_EQ(take(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP))).output, "reply 2\n[]");
}

// A share larger than one reply is handed over in parts: the app takes again
// and gets the rest, nothing twice and nothing lost.
TEST_F(UsageServiceTest, AShareLargerThanOneReplyArrivesWholeOverSuccessiveTakes)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    service.setLimits(UsageService::Limits{UsageService::RequestTimeoutMs, UsageService::MaxConnectionsPerUid, 1500});
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    constexpr int hosts = 30;
    for (int i = 0; i < hosts; ++i) {
        counter.update(FilterFlow{QByteArray::number(i), std::nullopt, {}, QStringLiteral("192.0.2.%1").arg(i), 0}, 1,
                       0, true);
    }
    const QString app = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));
    QSet<QString> taken;
    int takes = 0;
    for (;;) {
        const ProgramResult result = take(app);
        ASSERT_EQ(result.exitCode, 0) << result.output.constData();
        const QByteArray json = result.output.mid(result.output.indexOf('\n') + 1);
        EXPECT_LE(json.size(), 1500);
        const std::optional<QList<NetUsage>> usage = decodeUsage(json);
        ASSERT_TRUE(usage) << result.output.constData();
        if (usage->isEmpty())
            break;
        ++takes;
        for (const NetUsage &item : *usage) {
            EXPECT_FALSE(taken.contains(item.host));
            taken.insert(item.host);
        }
        ASSERT_LT(takes, hosts);
    }
    EXPECT_GE(takes, 3);
    EXPECT_EQ(taken.size(), hosts);
}

// Another program connects and has a child run the installed app on the
// connection: the process that connected is checked, and it is not the app.
TEST_F(UsageServiceTest, AConnectionAnotherProgramHandsToTheAppIsRefused)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    counter.update(FilterFlow{"1", std::nullopt, {}, QStringLiteral("192.0.2.1")}, 5, 7, false);
    const QString app = anchoredProgram(QStringLiteral(KIVIMO_TEST_APP));

    const ProgramResult handed = runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_PEER)),
                                          {QStringLiteral("hand-off"), service.socketPath(), app});
    EXPECT_EQ(handed.exitCode, 2);
    EXPECT_EQ(handed.output, "refused\n");

    const ProgramResult own = take(app);
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_TRUE(own.output.startsWith("reply ")) << own.output.constData();
    EXPECT_NE(own.output, "reply 2\n[]");
}

// Kivimo run by two users, an administrator and root: each is served its own
// programs' counts, and the system's go to the first administrator only.
TEST(UsageServiceAccounts, EachPeerIsServedTheCountsOfItsOwnUid)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running peers as other accounts needs root and setpriv";
    constexpr uid_t alice = 61001;
    constexpr uid_t bob = 61002;
    constexpr uid_t carol = 61003;
    constexpr gid_t users = 61000;
    constexpr gid_t administrators = 61100;
    const TestAccount aliceAccount{alice, users, {}};
    const TestAccount bobAccount{bob, users, {}};
    // Membership counts whether the group is the main one or a supplementary one.
    const TestAccount carolAccount{carol, users, {users, administrators}};
    const TestAccount carolByMainGroup{carol, administrators, {}};

    QTemporaryDir dir;
    ASSERT_TRUE(openToAnyone(dir.path()));
    Counter counter(Counter::systemClock, QTimeZone::utc(),
                    [](quint32 pid, quint32, int &) { return QStringLiteral("/app/%1").arg(pid); });
    UsageService service(counter, Team, ExtensionIdentifier, dir.path(), administrators);
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    const auto take = [&](const std::optional<TestAccount> &account) -> QSet<QString> {
        const QStringList arguments{QStringLiteral("take"), service.socketPath()};
        const ProgramResult result = account ? runToEndAs(*account, app, arguments) : runToEnd(app, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output.constData();
        const std::optional<QList<NetUsage>> usage = decodeUsage(result.output.mid(result.output.indexOf('\n') + 1));
        EXPECT_TRUE(usage) << result.output.constData();
        QSet<QString> paths;
        for (const NetUsage &item : usage.value_or(QList<NetUsage>{}))
            paths.insert(item.path);
        return paths;
    };
    const auto count = [&](int id, quint32 pid, std::optional<quint32> owner) {
        counter.update(
            FilterFlow{QByteArray::number(id), auditTokenForPid(pid), {}, QStringLiteral("192.0.2.1"), owner}, 10, 10,
            false);
    };
    count(1, 1, alice);
    count(2, 2, bob);
    count(3, 3, 0);
    count(4, 4, 105);

    EXPECT_EQ(take(aliceAccount), QSet<QString>{QStringLiteral("/app/1")});
    EXPECT_EQ(take(aliceAccount), QSet<QString>{});
    EXPECT_EQ(take(bobAccount), QSet<QString>{QStringLiteral("/app/2")});
    EXPECT_EQ(take(carolAccount), (QSet<QString>{QStringLiteral("/app/3"), QStringLiteral("/app/4")}));
    EXPECT_EQ(take(std::nullopt), QSet<QString>{});

    count(5, 5, 0);
    count(6, 6, carol);
    count(7, 7, alice);
    EXPECT_EQ(take(carolByMainGroup), (QSet<QString>{QStringLiteral("/app/5"), QStringLiteral("/app/6")}));
    count(8, 8, 0);
    EXPECT_EQ(take(bobAccount), QSet<QString>{});
    EXPECT_EQ(take(std::nullopt), QSet<QString>{QStringLiteral("/app/8")});
    EXPECT_EQ(take(aliceAccount), QSet<QString>{QStringLiteral("/app/7")});
}

TEST_F(UsageServiceTest, WithoutATeamOrAnIdentifierToDeriveFromEveryoneIsRefused)
{
    for (const auto &[team, identifier] : {std::pair{std::optional<QString>(), ExtensionIdentifier},
                                           std::pair{std::optional<QString>(Team), QStringLiteral("network")}}) {
        QTemporaryDir other;
        UsageService strict(counter, team, identifier, other.path());
        strict.start(InfoPlist);
        ASSERT_TRUE(strict.isListening());
        const ProgramResult app =
            runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), strict.socketPath()});
        EXPECT_EQ(app.output, "refused\n");
    }
}

// A test app holding idle connections to the service, run as account
// (none: as the test itself) while the test goes on.
class IdlePeer
{
public:
    IdlePeer(const std::optional<TestAccount> &account, const QString &program, const QStringList &arguments)
    {
        QStringList command = account ? commandAs(*account, program, arguments) : QStringList(program) + arguments;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(command.takeFirst(), command);
    }
    ~IdlePeer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // The peer's output up to the first line that begins with start, empty
    // when it ended or timeoutMs passed first.
    QByteArray waitForLine(const QByteArray &start, int timeoutMs)
    {
        QByteArray line;
        waitUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                for (const QByteArray &each : m_output.split('\n')) {
                    if (each.startsWith(start) && m_output.contains(each + '\n'))
                        line = each;
                }
                return !line.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return line;
    }
    void poke() { m_process.write("\n"); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// One account floods the service with idle connections: past the cap of its
// uid they are refused at once, another uid's app is still served, and the
// ones held are closed once they have brought no request for the timeout.
struct IdleFlood
{
    const char *name;
    UsageService::Limits limits;
    int connections;
    bool partial;
    std::optional<TestAccount> flooder;
    // An app of the flooder's uid, refused while the flood is held (none:
    // the flood is not of an app's uid).
    std::optional<TestAccount> sameUidApp;
    std::optional<TestAccount> otherApp;
};

void PrintTo(const IdleFlood &flood, std::ostream *out)
{
    *out << flood.name;
}

const TestAccount Alice{61001, 61000, {}};
const TestAccount Bob{61002, 61000, {}};

class UsageServiceIdleFlood : public ::testing::TestWithParam<IdleFlood>
{
};

TEST_P(UsageServiceIdleFlood, TheCapRefusesAtOnceAnotherUidIsServedAndTheIdleAreClosedAfterTheTimeout)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running peers as other accounts needs root and setpriv";
    const IdleFlood &flood = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(openToAnyone(dir.path()));
    Counter counter;
    UsageService service(counter, Team, ExtensionIdentifier, dir.path());
    service.setLimits(flood.limits);
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    const auto take = [&](const std::optional<TestAccount> &account) {
        const QStringList arguments{QStringLiteral("take"), service.socketPath()};
        return (account ? runToEndAs(*account, app, arguments) : runToEnd(app, arguments)).output;
    };

    QStringList arguments{QStringLiteral("idle"), service.socketPath(), QString::number(flood.connections)};
    if (flood.partial)
        arguments.append(QStringLiteral("partial"));
    QElapsedTimer sinceStart;
    sinceStart.start();
    IdlePeer peer(flood.flooder, app, arguments);
    ASSERT_EQ(peer.waitForLine("connected", 60'000), "connected " + QByteArray::number(flood.connections));

    if (flood.sameUidApp) {
        EXPECT_EQ(take(flood.sameUidApp), "refused\n");
    }
    EXPECT_EQ(take(flood.otherApp), "reply 2\n[]");
    // The apps were accepted after every idle connection, so each of those
    // was held or refused by now.
    peer.poke();
    const QByteArray refused = peer.waitForLine("closed", 10'000);
    const int held = qMin(flood.connections, flood.limits.connectionsPerUid);
    // On a machine too slow to get here within the timeout, the held ones
    // may be gone as well.
    if (sinceStart.elapsed() < flood.limits.requestTimeoutMs) {
        EXPECT_EQ(refused, "closed " + QByteArray::number(flood.connections - held));
    }
    EXPECT_EQ(peer.waitForLine("all closed", flood.limits.requestTimeoutMs + 30'000), "all closed");

    // Their closing gave the uid its room back.
    if (flood.sameUidApp) {
        EXPECT_EQ(take(flood.sameUidApp), "reply 2\n[]");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Floods, UsageServiceIdleFlood,
    ::testing::Values(
        IdleFlood{"NinthOfOneUid", {4000, UsageService::MaxConnectionsPerUid}, 9, false, Alice, Alice, Bob},
        IdleFlood{"TwelveHundredFromAnotherUid",
                  {5000, UsageService::MaxConnectionsPerUid},
                  1200,
                  false,
                  Alice,
                  std::nullopt,
                  std::nullopt},
        IdleFlood{"TwelveHundredFromRoot",
                  {5000, UsageService::MaxConnectionsPerUid},
                  1200,
                  true,
                  std::nullopt,
                  std::nullopt,
                  Bob},
        IdleFlood{"TrickledHeadersUnderASmallCap", {1500, 2}, 3, true, Bob, Bob, std::nullopt}),
    [](const ::testing::TestParamInfo<IdleFlood> &info) { return std::string(info.param.name); });

// The per-uid cap of connections, each sending whole requests as fast as the
// daemon takes them and never reading a reply: the daemon stops reading each
// once the kernel holds as many replies as it takes, holds no more than one
// request and one reply per connection, serves nothing further to them, and
// closes them when the timeout passes without progress. Another user's app is
// served meanwhile.
TEST(UsageServiceReplyFlood, PeersThatNeverReadAreHeldToOneReplyEachAndClosed)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running peers as other accounts needs root and setpriv";
    QTemporaryDir dir;
    ASSERT_TRUE(openToAnyone(dir.path()));
    Counter counter;
    UsageService service(counter, Team, ExtensionIdentifier, dir.path());
    service.setLimits({3000, UsageService::MaxConnectionsPerUid});
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    const int flooders = UsageService::MaxConnectionsPerUid;

    IdlePeer flood(Alice, app, {QStringLiteral("flood"), service.socketPath(), QString::number(flooders)});
    ASSERT_EQ(flood.waitForLine("connected", 60'000), "connected " + QByteArray::number(flooders));
    // Every connection filled the kernel's buffer with replies, so the
    // daemon holds the rest back.
    ASSERT_TRUE(waitUntil([&] { return service.backlog().waitingForPeer == flooders; }, 60'000))
        << service.backlog().waitingForPeer;
    const qint64 served = service.servedRequests(Alice.uid);
    EXPECT_GT(served, flooders);

    const ProgramResult other = runToEndAs(Bob, app, {QStringLiteral("take"), service.socketPath()});
    EXPECT_EQ(other.output, "reply 2\n[]");
    const UsageService::Backlog held = service.backlog();
    EXPECT_EQ(held.waitingForPeer, flooders);
    // One empty reply ("[]" in its frame) and one request at most apiece.
    EXPECT_LE(held.unsentBytes, flooders * 6);
    EXPECT_LE(held.unreadBytes, flooders * (4 + qint64(UsageService::MaxRequestBytes)));
    // Nothing read from them since: no work done for them either.
    EXPECT_EQ(service.servedRequests(Alice.uid), served);

    EXPECT_EQ(flood.waitForLine("all closed", 60'000), "all closed");
    EXPECT_TRUE(waitUntil([&] { return service.backlog().connections == 0; }, 10'000));
    EXPECT_EQ(service.backlog().unsentBytes, 0);
}

} // namespace
