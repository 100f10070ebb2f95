// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QHash>
#include <QTemporaryDir>

#include "network/counter.h"
#include "network/ebpf_flow_source.h"
#include "network/fallback_flow_source.h"
#include "network/filter_data_provider.h"
#include "network/sock_diag_flow_source.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

// A loopback server in a program of its own: a TCP sink or a UDP echo.
class LoopbackServer
{
public:
    LoopbackServer(const QString &program, const QString &mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {mode});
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

    // Takes the counts into usage (path -> sums, for host) until done
    // holds or ten seconds pass.
    bool collectUntil(const QString &host, const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                source.poll();
                const std::optional<QList<NetUsage>> taken = decodeUsage(counter.take());
                for (const NetUsage &item : taken.value_or(QList<NetUsage>())) {
                    if (item.host != host)
                        continue;
                    usage[item.path].bytesIn += item.bytesIn;
                    usage[item.path].bytesOut += item.bytesOut;
                }
                return done();
            },
            10'000);
    }

    EbpfFlowSource source{60'000};
    Counter counter{Counter::systemClock, QTimeZone::systemTimeZone(), [this](quint32 pid, int &error) {
                        if (std::optional<QString> path = source.programPath(pid))
                            return path;
                        return Counter::procPath(pid, error);
                    }};
    FilterDataProvider provider{counter, source};
    QHash<QString, Sums> usage;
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

// Connections too short for any poll: every byte is filed under the child
// that sent it and the server that read it, payload only.
TEST_F(KernelCounting, NamesEveryShortConnectionOfShortLivedChildren)
{
    constexpr int Connections = 2000;
    constexpr qint64 Bytes = 10'000;
    constexpr qint64 Total = Connections * Bytes;
    LoopbackServer sink(server, QStringLiteral("sink"));
    ASSERT_NE(sink.port(), 0);
    const ProgramResult sent = send({QStringLiteral("tcp"), QString::number(sink.port()), QString::number(Connections),
                                     QString::number(Bytes)});
    ASSERT_EQ(sent.exitCode, 0);

    collectUntil(QStringLiteral("127.0.0.1"), [&] { return usage[client].bytesOut >= Total && usage[server].bytesIn >= Total; });
    EXPECT_EQ(usage[client].bytesOut, Total);
    EXPECT_EQ(usage[client].bytesIn, 0);
    EXPECT_EQ(usage[server].bytesIn, Total);
    EXPECT_EQ(usage[server].bytesOut, 0);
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

    collectUntil(QStringLiteral("127.0.0.1"), [&] { return usage[client].bytesOut >= Bytes && usage[client].bytesIn >= Bytes; });
    EXPECT_EQ(usage[client].bytesOut, Bytes);
    EXPECT_EQ(usage[client].bytesIn, Bytes);
    // The echo's socket lives on until it ends: its counts come with the scans.
    collectUntil(QStringLiteral("127.0.0.1"), [&] { return usage[server].bytesIn >= Bytes; });
    EXPECT_EQ(usage[server].bytesIn, Bytes);
    EXPECT_EQ(usage[server].bytesOut, Bytes);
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
    // The reason: as root the cgroup, as anyone else the privilege to load.
    const QString reason = ::geteuid() == 0 ? notACgroup.path() : QStringLiteral("can't load");
    EXPECT_TRUE(said.at(0).message.contains(reason)) << said.at(0).message.toStdString();
    provider.stopFilter();
    EXPECT_EQ(source.running(), nullptr);
}

} // namespace
