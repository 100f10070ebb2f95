// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "network/counter.h"
#include "network/usage_service.h"
#include "support/anchored_program.h"
#include "support/log_capture.h"
#include "support/run_as.h"

namespace {

// The installed Info.plist supplies the service name, which also names the socket file checked
// below.
const QString InfoPlist = QStringLiteral(KIVIMO_NETWORK_INFO_PLIST);
const QString ExtensionIdentifier = QStringLiteral("io.kivimo.Kivimo.network");
const QString Team = QStringLiteral(KIVIMO_TEST_TEAM);

TEST(UsageServiceIdentity, TheAppIsTheExtensionWithoutItsLastPiece)
{
    // The identifier loses its last dot-separated piece, and empty pieces from doubled or trailing
    // dots are dropped; a single piece or an empty string yields an empty result.
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("io.kivimo.Kivimo.network")), QStringLiteral("io.kivimo.Kivimo"));
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("io..kivimo.Kivimo..network.")), QStringLiteral("io.kivimo.Kivimo"));
    EXPECT_EQ(UsageService::appIdentifier(QStringLiteral("kivimo")), QString());
    EXPECT_EQ(UsageService::appIdentifier(QString()), QString());
}

// Whenever the Info.plist gives no usable name, start logs exactly one critical line and leaves
// the service without a socket; a name containing path segments is refused the same way as a
// missing one.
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
        // A fresh log and service per path, so each run must produce exactly one line on its own.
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

class UsageServiceTest : public ::testing::Test
{
protected:
    // Runs the program with "take", the socket path and, if given, a mode naming the kind of
    // request the client sends.
    ProgramResult take(const QString &program, const QString &mode = QString())
    {
        QStringList arguments{QStringLiteral("take"), service.socketPath()};
        if (!mode.isEmpty())
            arguments.append(mode);
        return runToEnd(program, arguments);
    }

    QTemporaryDir dir;
    Counter counter;
    // Members initialise in declaration order, so dir and counter exist before the service is
    // built from them.
    UsageService service{counter, Team, ExtensionIdentifier, dir.path()};
};

TEST_F(UsageServiceTest, OnlyKivimoTakesTheCountsAndBadClientsLoseThemForNobody)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    // The socket file is the service name from Info.plist plus ".sock", inside the directory given
    // to the service.
    EXPECT_EQ(service.socketPath(), dir.filePath(QStringLiteral("io.kivimo.Kivimo.network.sock")));

    // With no audit token this flow counts under the empty path.
    counter.update(FilterFlow{"1", std::nullopt, {}, QStringLiteral("192.0.2.1")}, 5, 7, false);
    // The peer program is refused whatever it sends, and the app is refused for garbage or
    // oversized requests; none of these refusals drains the counts, as the following take shows.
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
    // The reply header ends at the first newline and the encoded usage follows it.
    const std::optional<QList<NetUsage>> usage = decodeUsage(app.output.mid(app.output.indexOf('\n') + 1));
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->size(), 1);
    EXPECT_EQ(usage->at(0).bytesIn, 5);
    EXPECT_EQ(usage->at(0).bytesOut, 7);

    // The earlier take drained the counts, so this reply carries an empty list.
    EXPECT_EQ(take(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP))).output, "reply 2\n[]");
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
    // The refused hand-off drained nothing, so the app's own take still finds the counts.
    EXPECT_NE(own.output, "reply 2\n[]");
}

// Kivimo run by two users, an administrator and root: each is served its own
// programs' counts, and the system's go to the first administrator only.
TEST(UsageServiceAccounts, EachPeerIsServedTheCountsOfItsOwnUid)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running peers as other accounts needs root and setpriv";
    // Alice and bob are plain users, carol is in the administrator group passed to the service; a
    // peer receives flows owned by its own uid, and a member of that group also receives the ones
    // owned here by uid 0 and 105.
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
    // Other accounts must be able to reach the socket created in this directory.
    ASSERT_TRUE(openToAnyone(dir.path()));
    Counter counter(Counter::systemClock, QTimeZone::utc(), [](quint32 pid, int &) {
        return QStringLiteral("/app/%1").arg(pid);
    });
    UsageService service(counter, Team, ExtensionIdentifier, dir.path(), administrators);
    service.start(InfoPlist);
    ASSERT_TRUE(service.isListening());
    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    // With no account the app runs as this process's own user, root here since the skip above
    // requires it; the result is the set of paths in the reply.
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
    // Each call counts 10 bytes each way on a new flow whose last field sets the owning uid.
    const auto count = [&](int id, quint32 pid, std::optional<quint32> owner) {
        counter.update(FilterFlow{QByteArray::number(id), auditTokenForPid(pid), {}, QStringLiteral("192.0.2.1"), owner},
                       10, 10, false);
    };
    count(1, 1, alice);
    count(2, 2, bob);
    count(3, 3, 0);
    count(4, 4, 105);

    EXPECT_EQ(take(aliceAccount), QSet<QString>{QStringLiteral("/app/1")});
    EXPECT_EQ(take(aliceAccount), QSet<QString>{});
    EXPECT_EQ(take(bobAccount), QSet<QString>{QStringLiteral("/app/2")});
    // Carol as administrator takes the uid 0 and uid 105 flows, which leaves nothing for root's
    // take that follows.
    EXPECT_EQ(take(carolAccount), (QSet<QString>{QStringLiteral("/app/3"), QStringLiteral("/app/4")}));
    EXPECT_EQ(take(std::nullopt), QSet<QString>{});

    count(5, 5, 0);
    count(6, 6, carol);
    count(7, 7, alice);
    EXPECT_EQ(take(carolByMainGroup), (QSet<QString>{QStringLiteral("/app/5"), QStringLiteral("/app/6")}));
    count(8, 8, 0);
    EXPECT_EQ(take(bobAccount), QSet<QString>{});
    // The uid 0 flow counted after carol's take goes to root, whose uid it matches, while alice
    // still finds her own flow, untouched by carol's take.
    EXPECT_EQ(take(std::nullopt), QSet<QString>{QStringLiteral("/app/8")});
    EXPECT_EQ(take(aliceAccount), QSet<QString>{QStringLiteral("/app/7")});
}

TEST_F(UsageServiceTest, WithoutATeamOrAnIdentifierToDeriveFromEveryoneIsRefused)
{
    // Without a team, or with an identifier of one piece so that no app identifier can be derived,
    // the service still listens but refuses the app.
    for (const auto &[team, identifier] : {std::pair{std::optional<QString>(), ExtensionIdentifier},
                                           std::pair{std::optional<QString>(Team), QStringLiteral("network")}}) {
        // Each setup gets its own directory, so the two sockets do not share a path.
        QTemporaryDir other;
        UsageService strict(counter, team, identifier, other.path());
        strict.start(InfoPlist);
        ASSERT_TRUE(strict.isListening());
        const ProgramResult app = runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), strict.socketPath()});
        EXPECT_EQ(app.output, "refused\n");
    }
}

} // namespace
