// SPDX-License-Identifier: MIT
#include <csignal>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "link/requirement.h"
#include "platform/linux/local_usage_connection.h"
#include "support/anchored_program.h"
#include "support/event_loop.h"

namespace {

const QString Service = QStringLiteral("io.kivimo.Kivimo.network");
const QString Team = QStringLiteral(KIVIMO_TEST_TEAM);

// A program started in the background, ended with the test.
class Child
{
public:
    Child(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        m_process.waitForStarted(10000);
    }
    ~Child()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct Answer
{
    bool answered = false;
    std::optional<QByteArray> data;
};

class LocalUsageConnectionTest : public ::testing::Test
{
protected:
    LocalUsageConnectionTest() { ensureCoreApplication(); }

    // A stand-in daemon listening on the service's socket in dir.
    std::unique_ptr<Child> daemon(const QString &program, const QString &mode)
    {
        auto child = std::make_unique<Child>(anchoredProgram(program), QStringList{socket(), mode});
        EXPECT_TRUE(waitUntil([&] { return child->output().contains("listening") || !child->running(); }, 10000));
        return child;
    }
    QString socket() const { return dir.filePath(Service + QStringLiteral(".sock")); }

    // One take over a new connection, run to its end.
    Answer takeOnce(int replyTimeoutMs = 5000)
    {
        LocalUsageConnector connector(dir.path(), replyTimeoutMs);
        std::unique_ptr<UsageConnection> connection = connector.connectToService(Service, requirementText(Service, Team));
        EXPECT_TRUE(connection);
        if (!connection)
            return {};
        bool invalidated = false;
        QObject::connect(connection.get(), &UsageConnection::invalidated, [&] { invalidated = true; });
        Answer answer;
        int answers = 0;
        connection->takeUsage([&](const QByteArray &data) { answer = {true, data}, ++answers; },
                              [&] { answer = {true, std::nullopt}, ++answers; });
        EXPECT_FALSE(answer.answered) << "the answer comes later";
        EXPECT_TRUE(waitUntil([&] { return answer.answered; }, 10000));
        processPendingEvents();
        EXPECT_EQ(answers, 1);
        if (!answer.data) {
            EXPECT_TRUE(invalidated);
        }
        return answer;
    }

    QTemporaryDir dir;
};

TEST_F(LocalUsageConnectionTest, ServiceNamesThatLeaveTheDirectoryAreRefused)
{
    LocalUsageConnector connector(dir.path());
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                                QStringLiteral("a/b"), QStringLiteral("a") + QChar(0)})
        EXPECT_FALSE(connector.connectToService(name, requirementText(Service, Team))) << qPrintable(name);
}

TEST_F(LocalUsageConnectionTest, NoDaemonIsAnErrorAndAnInvalidatedConnection)
{
    const Answer answer = takeOnce();
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.data);
}

TEST_F(LocalUsageConnectionTest, OnlyTheDaemonOfTheSameTeamHearsTheRequest)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    {
        auto impostor = daemon(QStringLiteral(KIVIMO_TEST_IMPOSTOR), QStringLiteral("reply"));
        const Answer answer = takeOnce();
        EXPECT_FALSE(answer.data);
        processPendingEvents();
        EXPECT_FALSE(impostor->output().contains("request"));
    }
    auto genuine = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("reply"));
    const Answer answer = takeOnce();
    ASSERT_TRUE(answer.data);
    EXPECT_TRUE(answer.data->startsWith("[{\"path\":\"/usr/bin/curl\""));
    EXPECT_TRUE(waitUntil([&] { return genuine->output().contains("request"); }));
}

TEST_F(LocalUsageConnectionTest, ADaemonThatMisbehavesGivesAnErrorInBoundedTime)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    for (const QString &mode : {QStringLiteral("truncated"), QStringLiteral("silent"), QStringLiteral("huge")}) {
        SCOPED_TRACE(qPrintable(mode));
        auto stand = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), mode);
        const Answer answer = takeOnce(300);
        EXPECT_FALSE(answer.data);
    }
    // Garbage is still one whole frame: the connection hands it on, and
    // decoding it is the caller's part.
    auto stand = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("garbage"));
    EXPECT_EQ(takeOnce().data, QByteArray("{\"not\":\"an array\"}"));
}

TEST_F(LocalUsageConnectionTest, SeveralTakesAreAnsweredInOrderOnOneConnection)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    auto stand = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("reply"));
    LocalUsageConnector connector(dir.path());
    auto connection = connector.connectToService(Service, requirementText(Service, Team));
    QList<int> order;
    for (int i = 0; i < 3; ++i)
        connection->takeUsage([&order, i](const QByteArray &) { order << i; }, [] { ADD_FAILURE(); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QList<int>{0, 1, 2}));
}

// The wait at quit: the connection is made, checked, asked and answered
// inside the call, with no event loop running, and a silent daemon costs at
// most the wait.
TEST_F(LocalUsageConnectionTest, WaitingForRepliesNeedsNoEventLoop)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root-owned programs pass the peer check";
    struct Case
    {
        const char *mode;
        bool answered;
    };
    for (const Case &c : {Case{"reply", true}, Case{"silent", false}}) {
        SCOPED_TRACE(c.mode);
        auto stand = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), QString::fromLatin1(c.mode));
        LocalUsageConnector connector(dir.path());
        auto connection = connector.connectToService(Service, requirementText(Service, Team));
        std::optional<QByteArray> data;
        bool failed = false;
        connection->takeUsage([&](const QByteArray &reply) { data = reply; }, [&] { failed = true; });
        QElapsedTimer timer;
        timer.start();
        connection->waitForReplies(std::chrono::milliseconds(c.answered ? 10000 : 300));
        EXPECT_EQ(data.has_value(), c.answered);
        EXPECT_FALSE(failed);
        connection.reset();
        if (c.answered) {
            EXPECT_TRUE(data->startsWith("[{\"path\":\"/usr/bin/curl\""));
        } else {
            EXPECT_GE(timer.elapsed(), 250);
            EXPECT_LT(timer.elapsed(), 5000);
        }
    }
}

} // namespace
