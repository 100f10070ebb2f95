// SPDX-License-Identifier: MIT
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "network_daemon/counting/counter.h"
#include "network_daemon/service/filter_data_provider.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/service/usage_service.h"
#include "support/anchored_program.h"
#include "support/run_as.h"

namespace {

// The child sends SentBytes and gets ReturnedBytes back, and the counts are checked against these
// sizes.
constexpr qint64 SentBytes = 20 * 1024 * 1024;
constexpr qint64 ReturnedBytes = 2 * 1024 * 1024;
// The SYN and the FIN each take one sequence number.
constexpr qint64 ControlBytes = 2;

// A loopback server that reads what the child sends, answers, and waits for
// the child to hang up.
class Server
{
public:
    Server()
    {
        // The port is left zero, so the kernel picks a free one, which getsockname reads back.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // On any failure m_port stays zero and no thread starts, which transfer catches by
        // checking the port.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes a serve thread still blocked in accept when no client came,
    // so the join cannot hang.
    ~Server()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    bool accepted() const { return m_accepted; }

private:
    // Serves one connection: it reads SentBytes, answers with ReturnedBytes from the same buffer,
    // then reads until the peer hangs up. The child's end closes first and the server's after it.
    void serve()
    {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        m_accepted = true;
        std::vector<char> buffer(64 * 1024);
        // Each read asks for no more than what is still due.
        for (qint64 received = 0; received < SentBytes;) {
            const ssize_t n =
                ::recv(fd, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), SentBytes - received)), 0);
            if (n <= 0)
                break;
            received += n;
        }
        for (qint64 sent = 0; sent < ReturnedBytes;) {
            const ssize_t n = ::send(
                fd, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), ReturnedBytes - sent)), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {}
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    // Set on the server thread and read from the test thread, hence atomic.
    std::atomic<bool> m_accepted = false;
    std::thread m_thread;
};

// Runs the test app's take command against the service socket. A nonzero exit gives nullopt.
// Otherwise the first output line is skipped and the rest decoded as usage.
std::optional<QList<NetUsage>> takeUsage(const UsageService &service)
{
    const ProgramResult app =
        runToEnd(anchoredProgram(QStringLiteral(KIVIMO_TEST_APP)), {QStringLiteral("take"), service.socketPath()});
    if (app.exitCode != 0)
        return std::nullopt;
    return decodeUsage(app.output.mid(app.output.indexOf('\n') + 1));
}

// Keeps only the entries of one program path, since other programs on the machine may be counted
// too.
QList<NetUsage> of(const QList<NetUsage> &usage, const QString &path)
{
    QList<NetUsage> matching;
    for (const NetUsage &item : usage) {
        if (item.path == path)
            matching.append(item);
    }
    return matching;
}

// Runs command (a transfer of the test peer) against a fresh server and
// waits until the source has seen its connection and both ends have closed.
void transfer(SockDiagFlowSource &source, QStringList command)
{
    Server server;
    ASSERT_NE(server.port(), 0);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child gets the port and both byte counts, and its first line must read done.
    command << QStringLiteral("transfer") << QString::number(server.port()) << QString::number(SentBytes)
            << QString::number(ReturnedBytes);
    const QString program = command.takeFirst();
    child.start(program, command);
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 10'000));
    ASSERT_EQ(child.readLine(), "done\n");
    // The child holds its connection until told to go, so a poll sees it
    // with its owner.
    source.poll();
    // The count taken before the close lets the wait below see both ends of this connection leave.
    const qsizetype flowsBefore = source.flowCount();
    // Closing the child's stdin tells it to hang up and exit.
    child.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 10'000));
    EXPECT_EQ(child.exitCode(), 0);
    // Both ends close: wait for their closing reports (or the missed polls).
    waitUntil([&] { return source.flowCount() <= flowsBefore - 2; }, 3000);
}

// The traffic is counted against host 127.0.0.1. Each direction may exceed its payload by up to
// ControlBytes, for the SYN and the FIN.
void expectOneTransfer(const QList<NetUsage> &counted)
{
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.at(0).host, QStringLiteral("127.0.0.1"));
    EXPECT_GE(counted.at(0).bytesOut, SentBytes);
    EXPECT_LE(counted.at(0).bytesOut, SentBytes + ControlBytes);
    EXPECT_GE(counted.at(0).bytesIn, ReturnedBytes);
    EXPECT_LE(counted.at(0).bytesIn, ReturnedBytes + ControlBytes);
}

// The child's transfer is counted once under the canonical path of the peer program. A second take
// finds nothing, because take hands the counts over only once.
TEST(Loopback, CountsARealTransferOfAChildProgramOnceUnderItsPath)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "finding socket owners of other processes needs root";

    Counter counter;
    SockDiagFlowSource source(100);
    FilterDataProvider provider(counter, source);
    // startFilter must return false here for the test to go on.
    ASSERT_FALSE(provider.startFilter());
    QTemporaryDir run;
    UsageService service(counter, QStringLiteral(KIVIMO_TEST_TEAM), QStringLiteral("io.kivimo.Kivimo.network"),
                         run.path());
    service.start(QStringLiteral(KIVIMO_NETWORK_INFO_PLIST));
    ASSERT_TRUE(service.isListening());

    transfer(source, {QStringLiteral(KIVIMO_TEST_PEER)});

    // Usage is keyed by canonical path, so links in the build path are resolved before comparing.
    const QString path = QFileInfo(QStringLiteral(KIVIMO_TEST_PEER)).canonicalFilePath();
    const std::optional<QList<NetUsage>> first = takeUsage(service);
    ASSERT_TRUE(first);
    expectOneTransfer(of(*first, path));

    const std::optional<QList<NetUsage>> second = takeUsage(service);
    ASSERT_TRUE(second);
    EXPECT_TRUE(of(*second, path).isEmpty());
}

// The uid the kernel gives each socket decides whose the counts are: a
// user's transfer goes to that user's app, and root's app never sees it.
TEST(Loopback, AnotherUsersTransferGoesToThatUserAlone)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running programs as other accounts needs root and setpriv";
    // The transfer runs as uid and gid 61011.
    const TestAccount user{61011, 61011, {}};

    Counter counter;
    SockDiagFlowSource source(100);
    FilterDataProvider provider(counter, source);
    ASSERT_FALSE(provider.startFilter());
    QTemporaryDir run;
    // The run directory is opened to anyone so the other account's app can reach the service
    // socket.
    ASSERT_TRUE(openToAnyone(run.path()));
    UsageService service(counter, QStringLiteral(KIVIMO_TEST_TEAM), QStringLiteral("io.kivimo.Kivimo.network"),
                         run.path());
    service.start(QStringLiteral(KIVIMO_NETWORK_INFO_PLIST));
    ASSERT_TRUE(service.isListening());

    const QString peer = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_PEER));
    transfer(source, commandAs(user, peer, {}));

    const QString path = QFileInfo(peer).canonicalFilePath();
    // Root's take must show nothing of the peer, though root runs the service.
    const std::optional<QList<NetUsage>> root = takeUsage(service);
    ASSERT_TRUE(root);
    EXPECT_TRUE(of(*root, path).isEmpty());

    const QString app = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_APP));
    const ProgramResult taken = runToEndAs(user, app, {QStringLiteral("take"), service.socketPath()});
    ASSERT_EQ(taken.exitCode, 0);
    const std::optional<QList<NetUsage>> usage = decodeUsage(taken.output.mid(taken.output.indexOf('\n') + 1));
    ASSERT_TRUE(usage);
    // The user's take holds the client's end of the transfer as its single entry.
    expectOneTransfer(of(*usage, path));
    // The server's end belongs to root: none of it is the user's.
    EXPECT_EQ(of(*usage, path).size(), usage->size());
}

TEST(Loopback, FindsOwnersOnlyForSocketsNotSeenBefore)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "finding socket owners of other processes needs root";

    // Records each new flow the source reports and ignores reports.
    struct Recorder final : FlowHandler
    {
        void handleNewFlow(const FilterFlow &flow) override { flows.append(flow); }
        void handleReport(const FilterReport &) override {}
        QList<FilterFlow> flows;
    } recorder;
    // Polled by hand below; ownerScans counts the source's walks through /proc for socket owners.
    SockDiagFlowSource source(60000);
    ASSERT_FALSE(source.start(recorder));
    const int scans = source.ownerScans();

    Server server;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Once the server has accepted, both ends exist, so one poll can see them.
    ASSERT_TRUE(waitUntil([&] { return server.accepted(); }, 10'000));

    source.poll();
    // The two new sockets cost exactly one walk, not one each.
    EXPECT_EQ(source.ownerScans(), scans + 1);
    const QByteArray ownToken = auditTokenForPid(quint32(::getpid()));
    int ours = 0;
    // Counts flows with this process's audit token and uid whose remote end is 127.0.0.1.
    for (const FilterFlow &flow : recorder.flows)
        ours += flow.sourceAppAuditToken == ownToken && flow.remoteAddress == QStringLiteral("127.0.0.1")
            && flow.ownerUid == quint32(::geteuid());
    EXPECT_EQ(ours, 2); // the client's end and the server's end
    // Sockets already known never send the source back to /proc. Other
    // programs (other tests among them) may open sockets meanwhile, which
    // rightly cost a walk, so ask only that some poll goes without one.
    bool pollWithoutWalk = false;
    // Up to 20 polls; one that makes no walk shows that known sockets are not looked up again.
    for (int i = 0; i < 20 && !pollWithoutWalk; ++i) {
        const int before = source.ownerScans();
        source.poll();
        pollWithoutWalk = source.ownerScans() == before;
    }
    EXPECT_TRUE(pollWithoutWalk);
    ::close(client);
}

} // namespace
