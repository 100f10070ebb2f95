// SPDX-License-Identifier: MIT
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QHash>
#include <QTemporaryDir>

#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "network_daemon/counting/executable_paths.h"
#include "network_daemon/fallback/fallback_flow_source.h"
#include "network_daemon/service/filter_data_provider.h"
#include "network_daemon/fallback/sock_diag_flow_source.h"
#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/counting/usage_taker.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/run_as.h"
#include "wire_messages.h"

namespace {

// A loopback server in a program of its own: a TCP sink or a UDP echo.
class LoopbackServer
{
public:
    LoopbackServer(const QString &program, const QString &mode, const QString &address = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, address.isEmpty() ? QStringList{mode} : QStringList{mode, address});
        if (!waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 10'000))
            return;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("port "))
            m_port = line.mid(5).toInt();
    }
    ~LoopbackServer()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10'000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// A program that runs until the test lets it go: started (as a command line,
// perhaps through setpriv), it is waited for until it prints its first line.
class Running
{
public:
    explicit Running(QStringList command)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString program = command.takeFirst();
        m_process.start(program, command);
        if (waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30'000))
            m_line = m_process.readLine().trimmed();
    }
    ~Running()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished(10'000);
    }
    QByteArray line() const { return m_line; }

private:
    QProcess m_process;
    QByteArray m_line;
};

// A program run with no event loop turning, so that the flow source reads
// nothing the kernel sends until the test lets it: its input and output are
// pipes the test reads and writes itself.
class Unserved
{
public:
    Unserved(const QString &program, const QStringList &arguments)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> kept{path};
        for (const QString &argument : arguments)
            kept.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &each : kept)
            argv.push_back(each.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~Unserved() { end(); }
    // The first line it printed, waited for up to 30 seconds.
    QByteArray line()
    {
        QByteArray line;
        char byte = 0;
        pollfd ready{m_output, POLLIN, 0};
        while (::poll(&ready, 1, 30'000) == 1 && ::read(m_output, &byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }
    void proceed() { (void)!::write(m_input, "g", 1); }
    // Closes its input and waits for its end: its exit code, or -1.
    int end()
    {
        if (m_input >= 0)
            ::close(m_input);
        if (m_output >= 0)
            ::close(m_output);
        m_input = m_output = -1;
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

// A DNS server at port 53 of a loopback address of its own, answering every
// question with a CNAME to edge.cdn.test and that name's address 127.0.0.2;
// or, lying, answering another question than the one asked.
class FakeDnsServer
{
public:
    explicit FakeDnsServer(const QString &answeredQuestion = {})
        : m_answeredQuestion(answeredQuestion)
    {
        for (int candidate = 1; candidate < 50 && m_address.isEmpty(); ++candidate) {
            const QString address = QStringLiteral("127.0.%1.53").arg(candidate);
            m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in bound = {};
            bound.sin_family = AF_INET;
            bound.sin_port = htons(53);
            ::inet_pton(AF_INET, qPrintable(address), &bound.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound) == 0)
                m_address = address;
            else
                ::close(m_fd);
        }
        if (!m_address.isEmpty())
            m_thread = std::thread([this] { serve(); });
    }
    ~FakeDnsServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (!m_address.isEmpty())
            ::close(m_fd);
    }
    QString address() const { return m_address; }
    // An answer nobody asked for, naming 127.0.0.2 name, to a local port.
    void tell(quint16 port, const QString &name) const
    {
        const QByteArray answer = wire::dnsResponse(name, {wire::a(name, 127, 0, 0, 2)});
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

private:
    void serve()
    {
        char query[512];
        pollfd ready{m_fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&ready, 1, 50) != 1)
                continue;
            sockaddr_in from = {};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &size);
            if (n < 12)
                continue;
            // The question's name, read back from the query.
            QStringList labels;
            for (ssize_t at = 12; at < n && query[at] != 0 && at + 1 + query[at] <= n; at += 1 + query[at])
                labels.append(QString::fromLatin1(query + at + 1, query[at]));
            const QString asked = m_answeredQuestion.isEmpty() ? labels.join(u'.') : m_answeredQuestion;
            const QString edge = QStringLiteral("edge.cdn.test");
            const QByteArray answer = wire::dnsResponse(asked, {wire::cname(asked, edge), wire::a(edge, 127, 0, 0, 2)});
            ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr *>(&from), size);
        }
    }

    const QString m_answeredQuestion;
    int m_fd = -1;
    QString m_address;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Sums
{
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
};

// The kernel flow source feeding a counter, as the daemon runs them.
class KernelCounting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loading eBPF programs needs root";
        if (std::optional<QString> error = provider.startFilter())
            GTEST_SKIP() << "eBPF can't run here: " << error->toStdString();
    }
    void TearDown() override { provider.stopFilter(); }

    // Takes the counts (host -> path -> sums) until done holds or ten
    // seconds pass.
    bool collectUntil(const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                source.poll();
                const std::optional<QList<NetUsage>> taken = decodeUsage(counter.take());
                for (const NetUsage &item : taken.value_or(QList<NetUsage>())) {
                    usage[item.host][item.path].bytesIn += item.bytesIn;
                    usage[item.host][item.path].bytesOut += item.bytesOut;
                }
                return done();
            },
            10'000);
    }

    EbpfFlowSource source{60'000};
    Counter counter{
        Counter::systemClock, QTimeZone::systemTimeZone(),
        [this](quint32 pid, quint32 version, int &error) { return source.programPath(pid, version, error); }};
    FilterDataProvider provider{counter, source};
    QHash<QString, QHash<QString, Sums>> usage;
    const QString loopback = QStringLiteral("127.0.0.1");
    // Copies of their own, so that nothing else running meanwhile (another
    // copy of these tests among them) counts under their paths.
    QString copy(const QString &name) const
    {
        const QString path = QFileInfo(programs.path()).canonicalFilePath() + u'/' + name;
        QFile::copy(QStringLiteral(KIVIMO_TEST_NET_LOAD), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        return path;
    }
    ProgramResult send(const QStringList &arguments) { return runToEnd(client, arguments); }

    QTemporaryDir programs;
    const QString client = copy(QStringLiteral("client"));
    const QString server = copy(QStringLiteral("server"));
};

// Connections too short for any poll, over IPv4 and IPv6: every byte is
// filed under the child that sent it and the server that read it, payload
// only.
TEST_F(KernelCounting, NamesEveryShortConnectionOfShortLivedChildren)
{
    constexpr int Connections = 2000;
    constexpr qint64 Bytes = 10'000;
    constexpr qint64 Total = Connections * Bytes;
    const qsizetype kernelFlowsBefore = source.kernelFlowCount();
    for (const QString &address : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
        SCOPED_TRACE(address.toStdString());
        LoopbackServer sink(server, QStringLiteral("sink"), address);
        if (sink.port() == 0 && address.contains(u':'))
            continue; // no IPv6 on this machine
        ASSERT_NE(sink.port(), 0);
        const ProgramResult sent = send({QStringLiteral("tcp"), QString::number(sink.port()),
                                         QString::number(Connections), QString::number(Bytes), address});
        ASSERT_EQ(sent.exitCode, 0);

        collectUntil(
            [&] { return usage[address][client].bytesOut >= Total && usage[address][server].bytesIn >= Total; });
        EXPECT_EQ(usage[address][client].bytesOut, Total);
        EXPECT_EQ(usage[address][client].bytesIn, 0);
        EXPECT_EQ(usage[address][server].bytesIn, Total);
        EXPECT_EQ(usage[address][server].bytesOut, 0);
    }
    // Every one of those sockets was handed over and forgotten by the kernel
    // programs (other programs' sockets may come and go meanwhile).
    EXPECT_LT(source.kernelFlowCount(), kernelFlowsBefore + Connections / 4);
}

// UDP has no connection and no kernel counters of its own: an exchange of
// datagrams both ways is counted under the program that sent them.
TEST_F(KernelCounting, CountsDatagramsBothWaysUnderTheSender)
{
    constexpr qint64 Bytes = 10 * 1024 * 1024;
    LoopbackServer echo(server, QStringLiteral("echo"));
    ASSERT_NE(echo.port(), 0);
    const ProgramResult sent =
        send({QStringLiteral("udp"), QString::number(echo.port()), QString::number(Bytes), QStringLiteral("1200")});
    ASSERT_EQ(sent.exitCode, 0);

    collectUntil([&] { return usage[loopback][client].bytesOut >= Bytes && usage[loopback][client].bytesIn >= Bytes; });
    EXPECT_EQ(usage[loopback][client].bytesOut, Bytes);
    EXPECT_EQ(usage[loopback][client].bytesIn, Bytes);
    // The echo's socket lives on until it ends: its counts come with the scans.
    collectUntil([&] { return usage[loopback][server].bytesIn >= Bytes; });
    EXPECT_EQ(usage[loopback][server].bytesIn, Bytes);
    EXPECT_EQ(usage[loopback][server].bytesOut, Bytes);
}

// One datagram to a harmless host, then an upload to another on the same
// socket: each host gets its own bytes.
TEST_F(KernelCounting, FilesAUdpSocketsBytesUnderEachRemoteAddress)
{
    constexpr qint64 Datagram = 1000;
    constexpr qint64 Upload = 1000 * Datagram;
    const int pid = ::getpid();
    const QString harmless = QStringLiteral("127.8.%1.%2").arg((pid >> 8) & 0xff).arg((pid & 0xff) | 1);
    const QString other = QStringLiteral("127.7.%1.%2").arg((pid >> 8) & 0xff).arg((pid & 0xff) | 1);
    auto receiver = [](const QString &address, sockaddr_in &bound) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bound = {};
        bound.sin_family = AF_INET;
        ::inet_pton(AF_INET, qPrintable(address), &bound.sin_addr);
        socklen_t size = sizeof bound;
        const int big = 8 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&bound), size) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size) != 0)
            return -1;
        return fd;
    };
    sockaddr_in first{};
    sockaddr_in second{};
    const int toFirst = receiver(harmless, first);
    const int toSecond = receiver(other, second);
    ASSERT_GE(toFirst, 0);
    ASSERT_GE(toSecond, 0);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const QByteArray datagram(Datagram, 'd');
    char buffer[2048];
    ASSERT_EQ(::sendto(sender, datagram.constData(), Datagram, 0, reinterpret_cast<sockaddr *>(&first), sizeof first),
              Datagram);
    for (qint64 sent = 0; sent < Upload; sent += Datagram) {
        ASSERT_EQ(
            ::sendto(sender, datagram.constData(), Datagram, 0, reinterpret_cast<sockaddr *>(&second), sizeof second),
            Datagram);
        // Each is read, so none is dropped for want of room.
        ASSERT_EQ(::recv(toSecond, buffer, sizeof buffer, 0), Datagram);
    }
    ::close(sender);
    ::close(toFirst);
    ::close(toSecond);

    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    collectUntil([&] { return usage[harmless][self].bytesOut >= Datagram && usage[other][self].bytesOut >= Upload; });
    EXPECT_EQ(usage[harmless][self].bytesOut, Datagram);
    EXPECT_EQ(usage[other][self].bytesOut, Upload);
}

// The name the program looked up, seen in the answer on its way in (here
// through a CNAME), names the connection it then makes to the address.
TEST_F(KernelCounting, FilesAConnectionUnderTheNameItsProgramResolved)
{
    constexpr qint64 Bytes = 10'000;
    FakeDnsServer dns;
    if (dns.address().isEmpty())
        GTEST_SKIP() << "no loopback address free at port 53";
    LoopbackServer sink(server, QStringLiteral("sink"), QStringLiteral("127.0.0.2"));
    ASSERT_NE(sink.port(), 0);
    const ProgramResult sent = send({QStringLiteral("resolve"), dns.address(), QStringLiteral("files.example.test"),
                                     QString::number(sink.port()), QString::number(Bytes)});
    ASSERT_EQ(sent.exitCode, 0);

    collectUntil([&] { return usage[QStringLiteral("example.test")][client].bytesOut >= Bytes; });
    EXPECT_EQ(usage[QStringLiteral("example.test")][client].bytesOut, Bytes);
    // The DNS answer itself came from an address nobody resolved.
    collectUntil([&] { return usage[dns.address()][client].bytesIn > 0; });
    EXPECT_GT(usage[dns.address()][client].bytesIn, 0);
}

// Where no DNS answer was seen, the server name a TLS client sends first
// names the connection.
TEST_F(KernelCounting, FallsBackOnTheTlsServerName)
{
    LoopbackServer sink(server, QStringLiteral("sink"), QStringLiteral("127.0.0.3"));
    ASSERT_NE(sink.port(), 0);
    // A name of this run alone, as other programs may be counted meanwhile.
    const QString domain = QStringLiteral("k%1.test").arg(::getpid());
    const QByteArray hello = wire::clientHello(QStringLiteral("www.") + domain);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(sink.port()));
    ::inet_pton(AF_INET, "127.0.0.3", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL), hello.size());
    ::close(fd);

    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    collectUntil([&] { return usage[domain][self].bytesOut >= hello.size(); });
    EXPECT_EQ(usage[domain][self].bytesOut, hello.size());
}

// The uid the kernel saw create a socket decides whose the counts are, so
// each user's app gets its own programs' traffic.
TEST_F(KernelCounting, ConnectionsBelongToTheUserWhoseProgramMadeThem)
{
    if (!canRunAsOtherAccounts())
        GTEST_SKIP() << "running programs as other accounts needs root and setpriv";
    const TestAccount user{61012, 61012, {}};
    constexpr int Connections = 20;
    constexpr qint64 Bytes = 1000;
    const QString program = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_NET_LOAD));
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    QStringList command = commandAs(
        user, program,
        {QStringLiteral("tcp"), QString::number(sink.port()), QString::number(Connections), QString::number(Bytes)});
    const QString setpriv = command.takeFirst();
    ASSERT_EQ(runToEnd(setpriv, command).exitCode, 0);

    const QString path = QFileInfo(program).canonicalFilePath();
    qint64 usersBytes = 0;
    waitUntil(
        [&] {
            source.poll();
            for (const NetUsage &item :
                 decodeUsage(counter.take(UsageTaker{user.uid, false})).value_or(QList<NetUsage>())) {
                EXPECT_EQ(item.path, path);
                usersBytes += item.bytesOut;
            }
            return usersBytes >= Connections * Bytes;
        },
        10'000);
    EXPECT_EQ(usersBytes, Connections * Bytes);
}

// An ordinary user (nobody) tries to take over root's counts; each row is one
// attack, and root's traffic must stay counted under the program that made
// it, to the host it went to.
class Attacks : public KernelCounting
{
protected:
    void SetUp() override
    {
        if (!canRunAsOtherAccounts())
            GTEST_SKIP() << "running programs as other accounts needs root and setpriv";
        KernelCounting::SetUp();
        attacker = anchoredProgramForAnyone(QStringLiteral(KIVIMO_TEST_NET_LOAD));
        ASSERT_FALSE(attacker.isEmpty());
    }
    QStringList asNobody(const QStringList &arguments) const { return commandAs(nobody, attacker, arguments); }
    // A copy of the attacker's program that every account may run, at a
    // path of its own, so that only what it did counts there.
    QString attackerCopy(const QString &name) const
    {
        const QString path = QFileInfo(attacker).canonicalPath() + u'/' + name;
        QFile::remove(path);
        QFile::copy(attacker, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        return path;
    }
    // Takes account's counts as its app takes them, into its usage (host ->
    // path -> sums), until done holds or ten seconds pass.
    bool collectAsUntil(const TestAccount &account, const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                source.poll();
                for (const NetUsage &item :
                     decodeUsage(counter.take(UsageTaker{account.uid, false})).value_or(QList<NetUsage>())) {
                    usageOf[account.uid][item.host][item.path].bytesIn += item.bytesIn;
                    usageOf[account.uid][item.host][item.path].bytesOut += item.bytesOut;
                }
                return done();
            },
            10'000);
    }
    QHash<quint32, QHash<QString, QHash<QString, Sums>>> usageOf;

    // A program of root's that looks files.example.test up at dnsServer and
    // uploads to the answer has its flow named after the name it asked for.
    void expectOwnLookupNamesItsFlow(const QString &dnsServer, const QString &port, qint64 bytes)
    {
        const QString asker = copy(QStringLiteral("asker"));
        ASSERT_EQ(runToEnd(asker,
                           {QStringLiteral("resolve"), dnsServer, QStringLiteral("files.example.test"), port,
                            QString::number(bytes)})
                      .exitCode,
                  0);
        collectUntil([&] { return usage[QStringLiteral("example.test")][asker].bytesOut >= bytes; });
        EXPECT_EQ(usage[QStringLiteral("example.test")][asker].bytesOut, bytes);
    }

    const TestAccount nobody{65534, 65534, {}};
    QString attacker;
};

// Idle sockets held by one user used to fill the kernel's flow table, and
// nobody's new traffic was counted from then on.
TEST_F(Attacks, AUserHoldingMoreIdleSocketsThanTheTableHoldsTakesOnlyItsShare)
{
    constexpr int Sockets = 70'000;
    constexpr qint64 Bytes = 5 * 1024 * 1024;
    // Several processes, as one may hold fewer descriptors.
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit descriptors{before.rlim_max, before.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const int each = int(qMin<rlim_t>(before.rlim_max - 100, Sockets));
    if (each < 1000)
        GTEST_SKIP() << "a process may hold only " << before.rlim_max << " descriptors";
    // A uid the kernel keeps its share for in an array, and one it hashes
    // (a container's range).
    const TestAccount hoarders[] = {nobody, {100000, 100000, {}}};
    qint64 expected = 0;
    for (const TestAccount &account : hoarders) {
        SCOPED_TRACE(account.uid);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
        const quint64 lostBefore = source.lostSockets();
        {
            std::vector<std::unique_ptr<Running>> holding;
            for (int held = 0; held < Sockets; held += each)
                holding.push_back(std::make_unique<Running>(
                    commandAs(account, attacker, {QStringLiteral("hold"), QString::number(each)})));
            ::setrlimit(RLIMIT_NOFILE, &before);
            for (const auto &hoarder : holding)
                ASSERT_EQ(hoarder->line(), QByteArray("held ") + QByteArray::number(each));
            // Room each CPU took ahead counts as the hoarder's: never more
            // than its share (the rest of the machine's sockets beside it).
            EXPECT_LT(source.kernelFlowCount(), KIVIMO_FLOW_SHARE + 4000);
            LoopbackServer sink(server, QStringLiteral("sink"));
            ASSERT_NE(sink.port(), 0);
            ASSERT_EQ(
                send({QStringLiteral("tcp"), QString::number(sink.port()), QStringLiteral("1"), QString::number(Bytes)})
                    .exitCode,
                0);
            expected += Bytes;
            collectUntil([&] {
                return usage[loopback][client].bytesOut >= expected && usage[loopback][server].bytesIn >= expected;
            });
            EXPECT_EQ(usage[loopback][client].bytesOut, expected);
            EXPECT_EQ(usage[loopback][server].bytesIn, expected);
        }
        ::setrlimit(RLIMIT_NOFILE, &before);
        // The sockets beyond the hoarder's share were lost to the table,
        // and the log says so.
        EXPECT_GE(source.lostSockets() - lostBefore, quint64(Sockets - KIVIMO_FLOW_SHARE - each));
        // Its records leave the table once its sockets are closed.
        EXPECT_TRUE(collectUntil([&] { return source.kernelFlowCount() < KIVIMO_FLOW_SHARE; }));
    }
    LogCapture log;
    source.reportLosses();
    bool said = false;
    for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension")))
        said = said || line.message.contains(QStringLiteral("found no room in the flow table"));
    EXPECT_TRUE(said);
}

// Sockets of other protocols than TCP and UDP, IPv6 packets with extension
// headers, and MPTCP (whose subflows are the kernel's sockets) used to go
// uncounted or under no program. Every byte counts under the program that
// made the socket, for its own user, to the host it went to.
TEST_F(Attacks, EveryTransportOfAUsersSocketIsCountedForThatUser)
{
    constexpr qint64 Bytes = 5 * 1024 * 1024;
    const QString bytes = QString::number(Bytes);
    const auto kernelHas = [](int family, int type, int protocol) {
        const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
    const bool mptcp = kernelHas(AF_INET, SOCK_STREAM, IPPROTO_MPTCP);
    const bool ipv6 = kernelHas(AF_INET6, SOCK_DGRAM, 0);
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    const QString mptcpServer = copy(QStringLiteral("mptcp-server"));
    std::optional<LoopbackServer> mptcpSink;
    if (mptcp)
        mptcpSink.emplace(mptcpServer, QStringLiteral("sink-mptcp"));
    const int mptcpPort = mptcpSink ? mptcpSink->port() : 0;
    struct Case
    {
        const char *name;
        bool supported;
        QStringList arguments;
        QString host;
        qint64 bytesOut;
        qint64 bytesIn;
        // The server that read the upload, when it is root's.
        QString server;
        // Data MPTCP sends again after a timeout goes out as new data of its
        // subflow, and counts again: a twentieth at most here.
        bool resent = false;
    };
    const Case cases[] = {
        {"UDP-Lite",
         kernelHas(AF_INET, SOCK_DGRAM, IPPROTO_UDPLITE),
         {QStringLiteral("udplite"), bytes, QStringLiteral("1000")},
         loopback,
         Bytes,
         Bytes,
         {}},
        {"ICMP echo through a ping socket",
         true,
         {QStringLiteral("ping"), QStringLiteral("640"), QStringLiteral("8192")},
         loopback,
         640 * 8192,
         640 * 8192,
         {}},
        // The routing header goes out; a kernel without segment routing on
        // drops it on its way in.
        {"UDP over IPv6 with a routing header",
         ipv6,
         {QStringLiteral("udp6"), QStringLiteral("routing"), bytes, QStringLiteral("1000")},
         QStringLiteral("::1"),
         Bytes,
         -1,
         {}},
        {"UDP over IPv6 with a hop-by-hop header",
         ipv6,
         {QStringLiteral("udp6"), QStringLiteral("hop-by-hop"), bytes, QStringLiteral("1000")},
         QStringLiteral("::1"),
         Bytes,
         Bytes,
         {}},
        {"MPTCP to a TCP server",
         mptcp,
         {QStringLiteral("mptcp"), QString::number(sink.port()), bytes},
         loopback,
         Bytes,
         0,
         server,
         true},
        {"MPTCP to an MPTCP server",
         mptcp && mptcpPort != 0,
         {QStringLiteral("mptcp"), QString::number(mptcpPort), bytes},
         loopback,
         Bytes,
         0,
         mptcpServer,
         true},
    };
    int index = 0;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString program = attackerCopy(QStringLiteral("transport-%1").arg(index++));
        if (!row.supported) {
            std::printf("[ SKIPPED  ] %s: this kernel lacks it\n", row.name);
            continue;
        }
        QStringList command = commandAs(nobody, program, row.arguments);
        const QString setpriv = command.takeFirst();
        const ProgramResult ran = runToEnd(setpriv, command);
        if (ran.exitCode == 3) {
            std::printf("[ SKIPPED  ] %s: the kernel refused it to another user\n", row.name);
            continue;
        }
        ASSERT_EQ(ran.exitCode, 0);
        auto &counts = usageOf[nobody.uid][row.host][program];
        collectAsUntil(nobody, [&] {
            return counts.bytesOut >= row.bytesOut && counts.bytesIn >= std::max<qint64>(row.bytesIn, 0);
        });
        const qint64 resent = row.resent ? row.bytesOut / 20 : 0;
        EXPECT_GE(counts.bytesOut, row.bytesOut);
        EXPECT_LE(counts.bytesOut, row.bytesOut + resent);
        if (row.bytesIn >= 0) {
            EXPECT_EQ(counts.bytesIn, row.bytesIn);
        }
        if (!row.server.isEmpty()) {
            collectUntil([&] { return usage[loopback][row.server].bytesIn >= Bytes; });
            EXPECT_GE(usage[loopback][row.server].bytesIn, Bytes);
            EXPECT_LE(usage[loopback][row.server].bytesIn, Bytes + resent);
        }
    }
}

// A program that held its user's share of the table in idle sockets used to
// have the upload of its next socket filed under whatever that socket's
// process ran by the next scan.
TEST_F(Attacks, AnUploadOverAFullShareStaysWithItsProgramAfterAnExec)
{
    constexpr int Held = KIVIMO_FLOW_SHARE + 500;
    constexpr qint64 Bytes = 5 * 1024 * 1024;
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    if (before.rlim_max < rlim_t(Held + 100))
        GTEST_SKIP() << "a process may hold only " << before.rlim_max << " descriptors";
    const QString uploader = attackerCopy(QStringLiteral("share-uploader"));
    const QString second = attackerCopy(QStringLiteral("share-second"));
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    rlimit descriptors{before.rlim_max, before.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const quint64 lostBefore = source.lostSockets();
    {
        Running upload(
            commandAs(nobody, uploader,
                      {QStringLiteral("hold-upload-exec"), QString::number(Held), QString::number(sink.port()),
                       QString::number(Bytes), second, QStringLiteral("hold"), QStringLiteral("1")}));
        ::setrlimit(RLIMIT_NOFILE, &before);
        ASSERT_EQ(upload.line(), QByteArray("held 1"));
        // The upload's socket found no room.
        EXPECT_GT(source.lostSockets(), lostBefore);
        collectAsUntil(nobody, [&] {
            return usageOf[nobody.uid][loopback][uploader].bytesOut + usageOf[nobody.uid][loopback][second].bytesOut
                >= Bytes;
        });
    }
    EXPECT_EQ(usageOf[nobody.uid][loopback][uploader].bytesOut, Bytes);
    EXPECT_EQ(usageOf[nobody.uid][loopback][second].bytesOut, 0);

    // A server over its full share, gone before any scan: the connection it
    // accepted takes its listener's owner all the same.
    const QString serving = attackerCopy(QStringLiteral("share-server"));
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const ProgramResult served =
        runToEndAs(nobody, serving, {QStringLiteral("hold-serve"), QString::number(Held), QString::number(Bytes)});
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(served.exitCode, 0);
    Sums &server = usageOf[nobody.uid][loopback][serving];
    collectAsUntil(nobody, [&] { return server.bytesOut >= Bytes && server.bytesIn >= Bytes; });
    EXPECT_EQ(server.bytesOut, Bytes);
    EXPECT_EQ(server.bytesIn, Bytes);
}

// A listener of another address, family or network namespace at the same
// port as root's server used to own the connections root's server accepted.
TEST_F(Attacks, OnlyTheListeningSocketOwnsTheConnectionsItAccepts)
{
    constexpr qint64 Bytes = 200'000;
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    const QString port = QString::number(sink.port());
    const struct
    {
        const char *name;
        QStringList arguments;
    } claims[] = {
        {"another address", {QStringLiteral("claim"), port, QStringLiteral("127.0.0.2")}},
        {"another family", {QStringLiteral("claim"), port, QStringLiteral("::1")}},
        {"a network namespace of its own",
         {QStringLiteral("claim"), port, QStringLiteral("127.0.0.1"), QStringLiteral("netns")}},
    };
    const QString claimer = QFileInfo(attacker).canonicalFilePath();
    qint64 expected = 0;
    for (const auto &claim : claims) {
        SCOPED_TRACE(claim.name);
        {
            Running claimed(asNobody(claim.arguments));
            if (claimed.line().startsWith("refused")) {
                std::printf("skipped %s: %s\n", claim.name, claimed.line().constData());
                continue;
            }
            ASSERT_EQ(claimed.line(), QByteArray("claimed"));
            ASSERT_EQ(send({QStringLiteral("tcp"), port, QStringLiteral("1"), QString::number(Bytes)}).exitCode, 0);
            expected += Bytes;
            collectUntil([&] { return usage[loopback][server].bytesIn >= expected; });
            EXPECT_EQ(usage[loopback][server].bytesIn, expected);
        }
        // And once the claimer has gone.
        ASSERT_EQ(send({QStringLiteral("tcp"), port, QStringLiteral("1"), QString::number(Bytes)}).exitCode, 0);
        expected += Bytes;
        collectUntil([&] { return usage[loopback][server].bytesIn >= expected; });
        EXPECT_EQ(usage[loopback][server].bytesIn, expected);
        // The claimer's own byte to itself is all it has.
        EXPECT_LT(usage[loopback][claimer].bytesIn, Bytes);
    }
}

// Another user's lookup of an address, or an answer nobody asked for, used to
// name root's flows to that address; a program's own lookup still names its own.
TEST_F(Attacks, HostNamesComeOnlyFromAFlowsOwnQueries)
{
    constexpr qint64 Bytes = 10'000;
    FakeDnsServer dns;
    if (dns.address().isEmpty())
        GTEST_SKIP() << "no loopback address free at port 53";
    LoopbackServer sink(server, QStringLiteral("sink"), QStringLiteral("127.0.0.2"));
    ASSERT_NE(sink.port(), 0);
    const QString port = QString::number(sink.port());
    // nobody looks the address up as trusted-vendor.example, and connects.
    const QString claimer = QFileInfo(attacker).canonicalFilePath();
    QStringList lookup = asNobody({QStringLiteral("resolve"), dns.address(),
                                   QStringLiteral("www.trusted-vendor.example"), port, QString::number(Bytes)});
    const QString setpriv = lookup.takeFirst();
    ASSERT_EQ(runToEnd(setpriv, lookup).exitCode, 0);
    // Its own flow is named from its own lookup.
    const QString vendor = QStringLiteral("trusted-vendor.example");
    collectUntil([&] { return usage[vendor][claimer].bytesOut >= Bytes; });
    EXPECT_EQ(usage[vendor][claimer].bytesOut, Bytes);
    // An answer nobody asked for reaches a socket of root's that never asked.
    const int unasked = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ASSERT_EQ(::bind(unasked, reinterpret_cast<sockaddr *>(&bound), size), 0);
    ASSERT_EQ(::getsockname(unasked, reinterpret_cast<sockaddr *>(&bound), &size), 0);
    dns.tell(ntohs(bound.sin_port), QStringLiteral("www.lookalike.example"));
    char buffer[512];
    pollfd ready{unasked, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    ASSERT_GT(::recv(unasked, buffer, sizeof buffer, 0), 0);
    ::close(unasked);
    source.poll();

    // Root's program connects to the address without a lookup: the host is
    // the address.
    ASSERT_EQ(
        send({QStringLiteral("tcp"), port, QStringLiteral("1"), QString::number(Bytes), QStringLiteral("127.0.0.2")})
            .exitCode,
        0);
    collectUntil([&] { return usage[QStringLiteral("127.0.0.2")][client].bytesOut >= Bytes; });
    EXPECT_EQ(usage[QStringLiteral("127.0.0.2")][client].bytesOut, Bytes);
    EXPECT_EQ(usage[vendor][client].bytesOut, 0);
    EXPECT_EQ(usage[QStringLiteral("lookalike.example")][client].bytesOut, 0);
    // Another of root's programs asks for it and is named so.
    expectOwnLookupNamesItsFlow(dns.address(), port, Bytes);
}

// An answer with the id of a socket's own query, from the server it asked,
// but to another question than the one asked, used to name the socket's
// flows after that question.
TEST_F(Attacks, AnAnswerToAnotherQuestionThanTheOneAskedNamesNothing)
{
    constexpr qint64 Bytes = 10'000;
    FakeDnsServer lying(QStringLiteral("www.trusted-vendor.example"));
    FakeDnsServer honest;
    if (lying.address().isEmpty() || honest.address().isEmpty())
        GTEST_SKIP() << "no loopback address free at port 53";
    LoopbackServer sink(server, QStringLiteral("sink"), QStringLiteral("127.0.0.2"));
    ASSERT_NE(sink.port(), 0);
    const QString port = QString::number(sink.port());
    // Root's program asks for files.example.test; the answer says it asked
    // for www.trusted-vendor.example.
    ASSERT_EQ(send({QStringLiteral("resolve"), lying.address(), QStringLiteral("files.example.test"), port,
                    QString::number(Bytes)})
                  .exitCode,
              0);
    const QString address = QStringLiteral("127.0.0.2");
    collectUntil([&] { return usage[address][client].bytesOut >= Bytes; });
    EXPECT_EQ(usage[address][client].bytesOut, Bytes);
    EXPECT_EQ(usage[QStringLiteral("trusted-vendor.example")][client].bytesOut, 0);
    // The same question answered as asked still names the flow.
    expectOwnLookupNamesItsFlow(honest.address(), port, Bytes);
}

// A flood of DNS-shaped datagrams used to fill the ring the programs are
// announced through, and short-lived uploaders lost their names.
TEST_F(Attacks, AFloodOfDnsShapedPacketsCostsNoProgramItsName)
{
    constexpr int Uploads = 50;
    constexpr qint64 Bytes = 1000;
    Running flood(asNobody({QStringLiteral("flood53")}));
    if (flood.line().startsWith("refused"))
        GTEST_SKIP() << "the kernel refused a network namespace to another user: " << flood.line().constData();
    ASSERT_EQ(flood.line(), QByteArray("flooding"));
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    ASSERT_EQ(
        send({QStringLiteral("tcp"), QString::number(sink.port()), QString::number(Uploads), QString::number(Bytes)})
            .exitCode,
        0);
    collectUntil([&] { return usage[loopback][client].bytesOut >= Uploads * Bytes; });
    EXPECT_EQ(usage[loopback][client].bytesOut, Uploads * Bytes);
}

// A program whose socket was created while the ring of announcements had no
// room (programs new to the kernel, 3 KiB each, filled it) used to go
// unnamed for good once it ended: it announces itself again when it sends
// or when it closes the socket, whichever finds room first.
TEST_F(Attacks, AProgramTheFullRingCouldNotAnnounceIsAnnouncedAgain)
{
    constexpr int Fillers = 64;
    constexpr qint64 Bytes = 3000;
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    for (const QString &pause : {QStringLiteral("send"), QStringLiteral("close")}) {
        SCOPED_TRACE(pause.toStdString());
        const QString uploader = copy(QStringLiteral("uploader-") + pause);
        // Programs the kernel has not seen yet: it sends each one's path.
        QStringList fillers;
        for (int i = 0; i < Fillers; ++i)
            fillers.append(copy(QStringLiteral("filler-%1-%2").arg(pause).arg(i)));
        source.readEvents();
        for (const QString &filler : fillers) {
            Unserved holder(filler, {QStringLiteral("hold"), QStringLiteral("1")});
            ASSERT_EQ(holder.line(), QByteArray("held 1"));
            ASSERT_EQ(holder.end(), 0);
        }
        // Its socket is created with the ring full; the source reads the
        // ring only once the socket stands, and the program has ended
        // before its counts are read.
        Unserved upload(uploader,
                        {QStringLiteral("upload-pause"), QString::number(sink.port()), QString::number(Bytes), pause});
        ASSERT_EQ(upload.line(), QByteArray("connected"));
        source.readEvents();
        upload.proceed();
        ASSERT_EQ(upload.end(), 0);
        collectUntil([&] { return usage[loopback][uploader].bytesOut >= Bytes; });
        EXPECT_EQ(usage[loopback][uploader].bytesOut, Bytes);
        EXPECT_EQ(usage[loopback].value(QString()).bytesOut, 0);
    }
}

// Short processes of one program at a path too long for the kernel to spell
// (components of 96 bytes or more) used to be looked up in /proc one by one
// and leave a copy of the path each: every byte is still named, and the path
// is kept once.
TEST_F(Attacks, ShortProcessesOfAProgramAtALongPathAreNamedWithItsPathKeptOnce)
{
    constexpr int Processes = 1000;
    constexpr qint64 Bytes = 1000;
    QTemporaryDir top;
    ASSERT_TRUE(openToAnyone(top.path()));
    QString folder = QFileInfo(top.path()).canonicalFilePath();
    for (int depth = 0; depth < 29; ++depth) {
        folder += u'/' + QString(119, QChar(u'a' + depth % 26));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(openToAnyone(folder));
    }
    const QString program = folder + QStringLiteral("/long");
    ASSERT_GT(program.size(), 3500);
    ASSERT_TRUE(QFile::copy(attacker, program));
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    const qsizetype charactersBefore = source.programs().pathCharacters();
    const quint64 readsBefore = source.pathsRead();

    QStringList command = commandAs(
        nobody, program,
        {QStringLiteral("tcp"), QString::number(sink.port()), QString::number(Processes), QString::number(Bytes)});
    const QString setpriv = command.takeFirst();
    ASSERT_EQ(runToEnd(setpriv, command, 120'000).exitCode, 0);
    collectUntil([&] { return usage[loopback][program].bytesOut >= Processes * Bytes; });
    EXPECT_EQ(usage[loopback][program].bytesOut, Processes * Bytes);
    EXPECT_EQ(usage[loopback][QString()].bytesOut, 0);
    // One copy of the path (other programs of the machine may come meanwhile,
    // with paths of ordinary length).
    EXPECT_LT(source.programs().pathCharacters() - charactersBefore, program.size() + 20'000);
    EXPECT_LE(source.programs().size(), ProgramTable::DefaultMaxPrograms);
    // Read from /proc once, then known by its identity: the kernel announces
    // the next processes without a path to read.
    EXPECT_LT(source.pathsRead() - readsBefore, 10u);
}

// Three programs opening and closing sockets in a loop beside some 51,000
// held ones used to keep the daemon reading the whole flow table at every
// wake-up, a core's worth, and root's upload right after went uncounted.
TEST_F(Attacks, SocketChurnBesideHeldSocketsLeavesTheNextUploadCounted)
{
    constexpr int Held = 51'000;
    constexpr int Churners = 3;
    constexpr qint64 Bytes = 5 * 1024 * 1024;
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit descriptors{before.rlim_max, before.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const int each = int(qMin<rlim_t>(before.rlim_max - 100, Held));
    if (each < 1000) {
        ::setrlimit(RLIMIT_NOFILE, &before);
        GTEST_SKIP() << "a process may hold only " << before.rlim_max << " descriptors";
    }
    std::vector<std::unique_ptr<Running>> load;
    for (int held = 0; held < Held; held += each)
        load.push_back(
            std::make_unique<Running>(asNobody({QStringLiteral("hold"), QString::number(qMin(each, Held - held))})));
    ::setrlimit(RLIMIT_NOFILE, &before);
    for (const auto &hoarder : load)
        ASSERT_TRUE(hoarder->line().startsWith("held "));
    const qsizetype kernelFlowsBefore = source.kernelFlowCount();
    // Churned by another account, whose share of the table has room: each
    // socket gets a record.
    const TestAccount other{65533, 65534, {}};
    for (int i = 0; i < Churners; ++i) {
        load.push_back(std::make_unique<Running>(commandAs(other, attacker, {QStringLiteral("churn")})));
        ASSERT_EQ(load.back()->line(), QByteArray("churning"));
    }
    // The churn runs a while with the daemon's loop turning: it wakes the
    // daemon for no record (those of other programs of the machine aside),
    // where each 512 closes on a CPU used to copy the whole table.
    const quint64 examinedBefore = source.recordsExamined();
    waitUntil([] { return false; }, 3000);
    EXPECT_LT(source.recordsExamined() - examinedBefore, 20'000u);
    source.poll();
    // Sockets that never carried a byte leave no record behind.
    EXPECT_LT(source.kernelFlowCount(), kernelFlowsBefore + 1000);

    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    ASSERT_EQ(send({QStringLiteral("tcp"), QString::number(sink.port()), QStringLiteral("1"), QString::number(Bytes)})
                  .exitCode,
              0);
    collectUntil([&] { return usage[loopback][client].bytesOut >= Bytes && usage[loopback][server].bytesIn >= Bytes; });
    EXPECT_EQ(usage[loopback][client].bytesOut, Bytes);
    EXPECT_EQ(usage[loopback][server].bytesIn, Bytes);
}

// One user's processes holding many descriptors, beside connections in flight
// that no process holds (accepted on a listener over its user's share, so
// without an owner in the kernel, then passed over a socket pair and
// closed), used to make every scan read every descriptor of every process:
// a core's worth, while other users' short programs lost their names and a
// server its counts. A scan reads at most a budget of that user's
// descriptors, and no other user's.
TEST_F(Attacks, DescriptorsHoardedBesideConnectionsInFlightCostABoundedSearch)
{
    constexpr int Hoarders = 24;
    constexpr int Descriptors = 2000;
    // More than a user's share of the listeners map.
    constexpr int Listeners = 4200;
    constexpr int InFlight = 16;
    constexpr qint64 InFlightBytes = 1000;
    constexpr int Connections = 200;
    constexpr qint64 Bytes = 10'000;
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    if (before.rlim_max < rlim_t(2 * Listeners + 1000))
        GTEST_SKIP() << "a process may hold only " << before.rlim_max << " descriptors";
    rlimit descriptors{before.rlim_max, before.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    Running hoard(asNobody({QStringLiteral("hoard"), QString::number(Hoarders), QString::number(Descriptors)}));
    Running inFlight(
        asNobody({QStringLiteral("in-flight"), QString::number(Listeners), QString::number(InFlightBytes)}));
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_EQ(hoard.line(), QByteArray("hoarding ") + QByteArray::number(Hoarders * Descriptors));
    ASSERT_EQ(inFlight.line(), QByteArray("in flight ") + QByteArray::number(InFlight));

    // Root's short programs and server, while connections go on being passed.
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    ASSERT_EQ(send({QStringLiteral("tcp"), QString::number(sink.port()), QString::number(Connections),
                    QString::number(Bytes)})
                  .exitCode,
              0);
    constexpr qint64 Total = Connections * Bytes;
    Sums &unowned = usage[loopback][QString()];
    collectUntil([&] {
        return usage[loopback][client].bytesOut >= Total && usage[loopback][server].bytesIn >= Total
            && unowned.bytesIn >= InFlight * InFlightBytes;
    });
    EXPECT_EQ(usage[loopback][client].bytesOut, Total);
    EXPECT_EQ(usage[loopback][server].bytesIn, Total);
    // What the connections in flight received is counted all the same,
    // without program.
    EXPECT_GE(unowned.bytesIn, InFlight * InFlightBytes);
    // Scans go on while connections are passed: each searches for the new
    // ones' owner, and reads no more of the hoarder's descriptors than the
    // budget, of some 57,000.
    EXPECT_TRUE(waitUntil(
        [&] {
            source.poll();
            return source.ownerSearches().searches >= 3;
        },
        10'000));
    const EbpfFlowSource::OwnerSearches searched = source.ownerSearches();
    EXPECT_EQ(searched.mostOfOneUser, EbpfFlowSource::OwnerSearchDescriptors);
    EXPECT_LE(searched.descriptors, searched.searches * quint64(EbpfFlowSource::OwnerSearchDescriptors) * 2);
}

// After one user's hostile loads (a byte to each of many hosts, more sockets
// held than its share, churn by another account), with the holders killed
// just before it, root's upload used to be counted nowhere, not even without
// its program.
TEST_F(Attacks, AnUploadRightAfterHostileLoadsIsCounted)
{
    constexpr int Hosts = 30'000;
    constexpr int Held = 51'000;
    constexpr int Churners = 3;
    constexpr qint64 Bytes = 2 * 1024 * 1024;
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    const int each = int(qMin<rlim_t>(before.rlim_max - 100, Held));
    if (each < 1000)
        GTEST_SKIP() << "a process may hold only " << before.rlim_max << " descriptors";
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    QStringList hosts = asNobody({QStringLiteral("hosts"), QString::number(Hosts)});
    const QString setpriv = hosts.takeFirst();
    ASSERT_EQ(runToEnd(setpriv, hosts, 120'000).exitCode, 0);
    {
        std::vector<std::unique_ptr<Running>> load;
        rlimit descriptors{before.rlim_max, before.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
        for (int held = 0; held < Held; held += each)
            load.push_back(std::make_unique<Running>(
                asNobody({QStringLiteral("hold"), QString::number(qMin(each, Held - held))})));
        ::setrlimit(RLIMIT_NOFILE, &before);
        for (const auto &hoarder : load)
            ASSERT_TRUE(hoarder->line().startsWith("held "));
        const TestAccount other{65533, 65534, {}};
        for (int i = 0; i < Churners; ++i) {
            load.push_back(std::make_unique<Running>(commandAs(other, attacker, {QStringLiteral("churn")})));
            ASSERT_EQ(load.back()->line(), QByteArray("churning"));
        }
        waitUntil([] { return false; }, 1000);
    }
    // The holders and churners are gone: root uploads at once, before any
    // scan.
    ASSERT_EQ(send({QStringLiteral("tcp"), QString::number(sink.port()), QStringLiteral("1"), QString::number(Bytes)})
                  .exitCode,
              0);
    // Under its program; at worst without it, to its host or with the bytes
    // of every socket that found no room.
    const auto counted = [&] {
        return usage[loopback][client].bytesOut + usage[loopback][QString()].bytesOut
            + usage[QString()][QString()].bytesOut;
    };
    collectUntil([&] { return counted() >= Bytes; });
    EXPECT_GE(counted(), Bytes) << usage[loopback][QString()].bytesOut << " without program, "
                                << usage[QString()][QString()].bytesOut << " of no room";
    EXPECT_EQ(usage[loopback][client].bytesOut, Bytes);
}

// A program of nobody's, bind-mounted over a system program's path in a user
// and mount namespace of its own, used to be filed under that path. Its
// bytes go to its own file's path when its process can still be looked at,
// else to an unverified path; never to the program it posed as.
TEST_F(Attacks, AProgramMountedOverASystemPathIsNeverFiledUnderIt)
{
    constexpr qint64 Bytes = 100'000;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QString posed;
    for (const QString &candidate : {QStringLiteral("/usr/bin/apt"), QStringLiteral("/usr/bin/env")}) {
        if (posed.isEmpty() && QFileInfo(candidate).isExecutable())
            posed = candidate;
    }
    if (unshare.isEmpty() || posed.isEmpty())
        GTEST_SKIP() << "needs unshare and a system program to pose as";
    QStringList probe = commandAs(nobody, unshare, {QStringLiteral("-Urm"), QStringLiteral("true")});
    const QString setpriv = probe.takeFirst();
    if (runToEnd(setpriv, probe).exitCode != 0)
        GTEST_SKIP() << "the kernel refused a user and mount namespace to another user";
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    const QString port = QString::number(sink.port());
    const QString unverified = ExecutablePaths::unverified(posed);
    // A file of its own for each case: the kernel names each executable once.
    auto poser = [&](const QString &name) {
        const QString path = QFileInfo(attacker).canonicalPath() + u'/' + name;
        QFile::remove(path);
        QFile::copy(attacker, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        return path;
    };
    auto posing = [&](const QString &program, const QStringList &arguments) {
        return commandAs(nobody, unshare,
                         QStringList{QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                     QStringLiteral("mount --bind \"$1\" \"$2\" && shift && exec \"$@\""),
                                     QStringLiteral("sh"), program, posed}
                             + arguments);
    };

    // Still running when its program is looked at: filed under its own file.
    const QString waiting = poser(QStringLiteral("poser-waiting"));
    {
        Running upload(posing(waiting, {QStringLiteral("upload-wait"), port, QString::number(Bytes)}));
        ASSERT_EQ(upload.line(), QByteArray("uploaded"));
        collectUntil([&] { return usage[loopback][waiting].bytesOut + usage[loopback][unverified].bytesOut >= Bytes; });
    }
    EXPECT_EQ(usage[loopback][waiting].bytesOut, Bytes);

    // Gone by then (short-lived children): unverified, or its own file.
    const QString brief = poser(QStringLiteral("poser-brief"));
    QStringList command = posing(brief, {QStringLiteral("tcp"), port, QStringLiteral("4"), QString::number(Bytes)});
    command.removeFirst();
    ASSERT_EQ(runToEnd(setpriv, command).exitCode, 0);
    collectUntil([&] { return usage[loopback][brief].bytesOut + usage[loopback][unverified].bytesOut >= 4 * Bytes; });
    EXPECT_EQ(usage[loopback][brief].bytesOut + usage[loopback][unverified].bytesOut, 4 * Bytes);
    EXPECT_EQ(usage[loopback][posed].bytesOut, 0);
    EXPECT_GE(usage[loopback][server].bytesIn, 5 * Bytes);
}

// Data that comes with a connection request (Fast Open without a cookie, to
// a server with Fast Open and to one without, which drops it and gets it
// again with the handshake's last ACK) or while the connection is still in
// the handshake (a deferred accept) reaches the listening socket, not the
// connection's. Its bytes went to the listener's one record, at sizes set by
// sequence numbers of other connections, and under the host of the first
// sender. A server that only ever gets requests with data still owns what it
// accepts.
TEST_F(Attacks, DataWithTheHandshakeCountsOnceUnderItsServerAndItsSender)
{
    constexpr int Connections = 20;
    constexpr qint64 Bytes = 2000;
    const struct
    {
        const char *name;
        const char *server;
        const char *client;
    } cases[] = {
        {"fast open", "fastopen", "cookieless"},
        {"fast open to a server without it", "plain", "cookieless"},
        {"deferred accept", "defer", "plain"},
    };
    const QString sender = QFileInfo(attacker).canonicalFilePath();
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        usage.clear();
        const QStringList client =
            asNobody({QStringLiteral("handshake"), QStringLiteral("{port}"), QString::number(Connections),
                      QString::number(Bytes), QString::fromLatin1(each.client)});
        const ProgramResult served =
            runToEnd(server,
                     QStringList{QStringLiteral("handshake-sink"), QString::fromLatin1(each.server),
                                 QString::number(Connections)}
                         + client);
        if (served.output.startsWith("refused"))
            GTEST_SKIP() << served.output.constData();
        // The client's own "done" comes first.
        ASSERT_TRUE(served.output.endsWith("received " + QByteArray::number(Connections * Bytes) + "\nclient 0\n"))
            << served.output.constData();

        const auto serverTotal = [&] {
            qint64 total = 0;
            for (const auto &paths : std::as_const(usage))
                total += paths.value(server).bytesIn;
            return total;
        };
        collectUntil([&] {
            return serverTotal() >= Connections * Bytes
                && usage[QStringLiteral("127.0.0.1")][sender].bytesOut >= Connections * Bytes;
        });
        // Wait out one more scan: nothing more comes.
        source.poll();
        collectUntil([] { return true; });
        for (int host = 21; host <= 24; ++host) {
            const QString from = QStringLiteral("127.0.0.%1").arg(host);
            EXPECT_EQ(usage[from][server].bytesIn, Connections / 4 * Bytes) << qPrintable(from);
        }
        EXPECT_EQ(serverTotal(), Connections * Bytes);
        EXPECT_EQ(usage[QStringLiteral("127.0.0.1")][sender].bytesOut, Connections * Bytes);
        EXPECT_EQ(usage[QStringLiteral("127.0.0.1")][sender].bytesIn, 0);
    }
}

// A program that uploads, closes and runs another program in its process
// used to have the upload filed under the second one.
TEST_F(KernelCounting, AnUploadStaysWithTheProgramThatMadeItAfterAnExec)
{
    constexpr qint64 Bytes = 3 * 1024 * 1024;
    const QString second = copy(QStringLiteral("second"));
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    {
        // The second program opens a socket of its own, so the kernel
        // announces it for the same process.
        Running uploader({client, QStringLiteral("upload-exec"), QString::number(sink.port()), QString::number(Bytes),
                          second, QStringLiteral("hold"), QStringLiteral("1")});
        ASSERT_EQ(uploader.line(), QByteArray("held 1"));
        collectUntil([&] { return usage[loopback][client].bytesOut + usage[loopback][second].bytesOut >= Bytes; });
    }
    EXPECT_EQ(usage[loopback][client].bytesOut, Bytes);
    EXPECT_EQ(usage[loopback][second].bytesOut, 0);
}

// A link that loses packets makes TCP send some payload again: the counts
// are what TCP carried, once. The link is a veth pair into a network
// namespace of the test, losing a tenth of what leaves towards the server.
TEST_F(KernelCounting, RetransmissionsOnALossyLinkAddNothing)
{
    constexpr qint64 Bytes = 2 * 1024 * 1024;
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    const QString tc =
        QStandardPaths::findExecutable(QStringLiteral("tc"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (ip.isEmpty() || tc.isEmpty())
        GTEST_SKIP() << "needs ip and tc";
    const int pid = ::getpid();
    const QString name = QStringLiteral("kv%1").arg(pid);
    const QString outer = name + QStringLiteral("a");
    const QString inner = name + QStringLiteral("b");
    const QString net = QStringLiteral("10.%1.%2").arg(100 + (pid >> 8) % 100).arg(pid & 0xff);
    const QString serverAddress = net + QStringLiteral(".2");
    struct Cleanup
    {
        QString ip, name, outer;
        ~Cleanup()
        {
            runToEnd(ip, {QStringLiteral("link"), QStringLiteral("del"), outer});
            runToEnd(ip, {QStringLiteral("netns"), QStringLiteral("del"), name});
        }
    } cleanup{ip, name, outer};
    const QList<QStringList> setup = {
        {ip, QStringLiteral("netns"), QStringLiteral("add"), name},
        {ip, QStringLiteral("link"), QStringLiteral("add"), outer, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), inner, QStringLiteral("netns"), name},
        {ip, QStringLiteral("addr"), QStringLiteral("add"), net + QStringLiteral(".1/24"), QStringLiteral("dev"),
         outer},
        {ip, QStringLiteral("link"), QStringLiteral("set"), outer, QStringLiteral("up")},
        {ip, QStringLiteral("-n"), name, QStringLiteral("addr"), QStringLiteral("add"),
         serverAddress + QStringLiteral("/24"), QStringLiteral("dev"), inner},
        {ip, QStringLiteral("-n"), name, QStringLiteral("link"), QStringLiteral("set"), inner, QStringLiteral("up")},
        {ip, QStringLiteral("-n"), name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
         QStringLiteral("up")},
        {tc, QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"), outer, QStringLiteral("root"),
         QStringLiteral("netem"), QStringLiteral("loss"), QStringLiteral("10%")},
    };
    for (QStringList command : setup) {
        const QString program = command.takeFirst();
        const ProgramResult result = runToEnd(program, command);
        if (result.exitCode != 0)
            GTEST_SKIP() << "the kernel refused the lossy link: " << command.join(u' ').toStdString();
    }
    Running serving(
        {ip, QStringLiteral("netns"), QStringLiteral("exec"), name, server, QStringLiteral("sink"), serverAddress});
    ASSERT_TRUE(serving.line().startsWith("port "));
    const QString port = QString::fromLatin1(serving.line().mid(5));
    ASSERT_EQ(send({QStringLiteral("tcp"), port, QStringLiteral("1"), QString::number(Bytes), serverAddress}).exitCode,
              0);

    collectUntil([&] { return usage[serverAddress][client].bytesOut >= Bytes; });
    EXPECT_EQ(usage[serverAddress][client].bytesOut, Bytes);
    collectUntil([&] { return usage[net + QStringLiteral(".1")][server].bytesIn >= Bytes; });
    EXPECT_EQ(usage[net + QStringLiteral(".1")][server].bytesIn, Bytes);
}

// Sockets already open when the programs start have no owner in the kernel:
// the first bytes they move send the source once through socket
// diagnostics and /proc.
class OlderSockets : public KernelCounting
{
protected:
    void SetUp() override
    {
        // An address of this run alone, so only these sockets count there.
        const int pid = ::getpid();
        address = QStringLiteral("127.9.%1.%2").arg((pid >> 8) & 0xff).arg((pid & 0xff) | 1);
        sockaddr_in bound = {};
        bound.sin_family = AF_INET;
        ::inet_pton(AF_INET, qPrintable(address), &bound.sin_addr);
        socklen_t size = sizeof bound;
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&bound), size), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &size), 0);
        // From the same address, which the server's end then sees as remote.
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = bound;
        from.sin_port = 0;
        ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&bound), size), 0);
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(accepted, 0);
        KernelCounting::SetUp();
    }
    void TearDown() override
    {
        if (client >= 0)
            ::close(client);
        if (accepted >= 0)
            ::close(accepted);
        KernelCounting::TearDown();
    }

    QString address;
    int client = -1;
    int accepted = -1;
};

TEST_F(OlderSockets, AreCountedUnderTheProgramThatHoldsThem)
{
    const QByteArray request(5000, 'r');
    const QByteArray reply(7000, 'a');
    char buffer[8192];
    ASSERT_EQ(::send(client, request.constData(), size_t(request.size()), 0), request.size());
    for (qint64 got = 0; got < request.size();)
        got += std::max<ssize_t>(0, ::recv(accepted, buffer, sizeof buffer, 0));
    ASSERT_EQ(::send(accepted, reply.constData(), size_t(reply.size()), 0), reply.size());
    for (qint64 got = 0; got < reply.size();)
        got += std::max<ssize_t>(0, ::recv(client, buffer, sizeof buffer, 0));

    // Both ends are this program's: each byte is counted once sent, once received.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const qint64 total = request.size() + reply.size();
    collectUntil([&] { return usage[address][self].bytesOut >= total && usage[address][self].bytesIn >= total; });
    EXPECT_EQ(usage[address][self].bytesOut, total);
    EXPECT_EQ(usage[address][self].bytesIn, total);
    EXPECT_EQ(usage[address].value(QString()).bytesOut, 0);
}

// A socket older than the source that sends and closes before any scan
// used to lose its program and user: every socket is adopted once at start.
TEST_F(OlderSockets, KeepTheirProgramWhenTheySendAndCloseWithinAScan)
{
    const QByteArray request(3000, 'r');
    char buffer[8192];
    ASSERT_EQ(::send(client, request.constData(), size_t(request.size()), 0), request.size());
    for (qint64 got = 0; got < request.size();)
        got += std::max<ssize_t>(0, ::recv(accepted, buffer, sizeof buffer, 0));
    ::close(client);
    ::close(accepted);
    client = accepted = -1;

    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    collectUntil([&] {
        return usage[address][self].bytesOut >= request.size() && usage[address][self].bytesIn >= request.size();
    });
    EXPECT_EQ(usage[address][self].bytesOut, request.size());
    EXPECT_EQ(usage[address][self].bytesIn, request.size());
    EXPECT_EQ(usage[address].value(QString()).bytesOut, 0);
}

// Where the kernel refuses the programs (here: no cgroup to attach to; as
// another user: no privilege), socket diagnostics count, and one line says why.
TEST(FallbackFlowSource, RunsSocketDiagnosticsWhenEbpfIsRefusedAndSaysWhy)
{
    QTemporaryDir notACgroup;
    EbpfFlowSource refused(60'000, notACgroup.path());
    SockDiagFlowSource diagnostics(60'000);
    FallbackFlowSource source(refused, diagnostics);
    Counter counter;
    FilterDataProvider provider(counter, source);

    LogCapture log;
    ASSERT_FALSE(provider.startFilter());
    EXPECT_EQ(source.running(), &diagnostics);
    QList<LogCapture::Line> said;
    for (const LogCapture::Line &line : log.in(QStringLiteral("network-extension"))) {
        if (line.message.startsWith(QStringLiteral("Counting through socket diagnostics")))
            said.append(line);
    }
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.at(0).type, QtWarningMsg);
    // The reason: where loading is allowed the cgroup, elsewhere the load.
    const QString &message = said.at(0).message;
    EXPECT_TRUE(message.contains(notACgroup.path()) || message.contains(QStringLiteral("can't load the eBPF programs")))
        << message.toStdString();
    provider.stopFilter();
    EXPECT_EQ(source.running(), nullptr);
}

} // namespace
