// SPDX-License-Identifier: MIT
#include <csignal>
#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "link/requirement.h"
#include "platform/desktop/local_usage_connection.h"
#include "support/anchored_program.h"
#include "support/event_loop.h"

namespace {

const QString Service = QStringLiteral("io.kivimo.Kivimo.network");
const QString Team = QStringLiteral(KIVIMO_TEST_TEAM);

// A program started in the background, ended with the test.
class Child
{
public:
    Child(const QString &program, const QStringList &arguments,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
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

// A copy of a program in a root-owned folder that everyone may enter and
// only root may write to, as an install puts it: it meets a peer check when
// the tests run as root, and the user nobody may run it. Gone with the test.
class Installed
{
public:
    Installed() { ::chmod(QFile::encodeName(m_root.path()).constData(), 0755); }
    QString copy(const QString &program, const QString &name)
    {
        const QString copy = m_root.filePath(name);
        QFile::copy(program, copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        return copy;
    }
    QString folder() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

class LocalUsageConnectionTest : public ::testing::Test
{
protected:
    LocalUsageConnectionTest() { ensureCoreApplication(); }

    // A stand-in daemon listening on the service's socket in folder, run
    // as root (the tests' user) or as nobody.
    std::unique_ptr<Child> daemon(const QString &program, const QString &mode, const QString &folder,
                                  bool asNobody = false)
    {
        const QString running = programs.copy(program, QFileInfo(program).fileName());
        const QStringList arguments{socket(folder), mode};
        auto child = asNobody
            ? std::make_unique<Child>(QStringLiteral("setpriv"),
                                      QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                  QStringLiteral("--clear-groups"), running}
                                          + arguments)
            : std::make_unique<Child>(running, arguments);
        EXPECT_TRUE(waitUntil([&] { return child->output().contains("listening") || !child->running(); }, 10000));
        return child;
    }
    std::unique_ptr<Child> daemon(const QString &program, const QString &mode)
    {
        return daemon(program, mode, dir.path());
    }
    static QString socket(const QString &folder) { return QDir(folder).filePath(Service + QStringLiteral(".sock")); }

    // One take over a new connection to the daemon in folder, checked
    // against the installed daemon program, run to its end.
    Answer takeOnce(int replyTimeoutMs, const QString &folder, const QString &program)
    {
        LocalUsageConnector connector(folder, replyTimeoutMs, program);
        std::unique_ptr<UsageConnection> connection =
            connector.connectToService(Service, requirementText(Service, Team));
        EXPECT_TRUE(connection);
        if (!connection)
            return {};
        bool invalidated = false;
        QObject::connect(connection.get(), &UsageConnection::invalidated, [&] { invalidated = true; });
        Answer answer;
        int answers = 0;
        connection->takeUsage(
            [&](const QByteArray &data) {
                answer = {true, data}, ++answers;
            },
            [&] {
                answer = {true, std::nullopt}, ++answers;
            });
        EXPECT_FALSE(answer.answered) << "the answer comes later";
        EXPECT_TRUE(waitUntil([&] { return answer.answered; }, 10000));
        processPendingEvents();
        EXPECT_EQ(answers, 1);
        if (!answer.data) {
            EXPECT_TRUE(invalidated);
        }
        return answer;
    }
    Answer takeOnce(int replyTimeoutMs = 5000) { return takeOnce(replyTimeoutMs, dir.path(), installedDaemon); }

    QTemporaryDir dir;
    Installed programs;
    const QString installedDaemon = programs.copy(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("kivimo-network"));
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

// The app checks the daemon without looking into its process, which an
// ordinary user may not: the request goes out only to a listener that runs
// as root, on a socket that is root's in a folder that only root may write
// to, when the daemon installed with the app names the required identifier
// and team and could not have been put there by anyone but root.
TEST_F(LocalUsageConnectionTest, OnlyARootDaemonOfTheInstalledTeamHearsTheRequest)
{
    if (!canAnchorPrograms())
        GTEST_SKIP() << "only root can make a root-owned socket folder and install a root-owned program";
    Installed open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.folder()).constData(), 0777), 0);
    const QString exposed = open.copy(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("kivimo-network"));
    const QString impostor = programs.copy(QStringLiteral(KIVIMO_TEST_IMPOSTOR), QStringLiteral("impostor-network"));
    const QString writable = programs.copy(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("writable-network"));
    ASSERT_EQ(::chmod(QFile::encodeName(writable).constData(), 0775), 0);
    const auto chmodFolder = [](mode_t mode) {
        return [mode](const QString &folder) { return ::chmod(QFile::encodeName(folder).constData(), mode) == 0; };
    };
    const auto chownTo = [](uid_t uid, bool socket) {
        return [uid, socket](const QString &folder) {
            const QString path = socket ? LocalUsageConnectionTest::socket(folder) : folder;
            return ::chown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0;
        };
    };
    const std::function<bool(const QString &)> nothing = [](const QString &) { return true; };
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_TRUE(nobody);
    const uid_t nobodyUid = nobody->pw_uid;

    struct Case
    {
        const char *what;
        QString program;
        bool asNobody;
        std::function<bool(const QString &)> afterListening;
        bool heard;
    };
    const QList<Case> cases{
        {"the installed daemon of the team, listening as root", installedDaemon, false, nothing, true},
        {"the installed daemon is of another team", impostor, false, nothing, false},
        {"the installed daemon could be replaced by anyone", exposed, false, nothing, false},
        {"the installed daemon is writable by its group", writable, false, nothing, false},
        {"no daemon is installed", dir.filePath(QStringLiteral("missing")), false, nothing, false},
        {"the socket is another user's", installedDaemon, false, chownTo(nobodyUid, true), false},
        {"the socket folder is another user's", installedDaemon, false, chownTo(nobodyUid, false), false},
        {"anyone may write to the socket folder", installedDaemon, false, chmodFolder(0777), false},
        {"anyone may add to the sticky socket folder", installedDaemon, false, chmodFolder(01777), false},
        {"the group may write to the socket folder", installedDaemon, false, chmodFolder(0770), false},
        // Made as nobody, then closed and handed to root: only the listener's
        // own credentials are left to tell.
        {"the listener runs as another user", installedDaemon, true,
         [](const QString &folder) {
             return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0
                 && ::chown(QFile::encodeName(socket(folder)).constData(), 0, 0) == 0;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir run;
        if (c.asNobody) {
            ASSERT_EQ(::chmod(QFile::encodeName(run.path()).constData(), 0777), 0);
        }
        auto stand = daemon(QStringLiteral(KIVIMO_TEST_DAEMON), QStringLiteral("reply"), run.path(), c.asNobody);
        ASSERT_TRUE(stand->running());
        ASSERT_TRUE(c.afterListening(run.path()));
        const Answer answer = takeOnce(5000, run.path(), c.program);
        EXPECT_EQ(answer.data.has_value(), c.heard);
        if (c.heard) {
            EXPECT_TRUE(answer.data->startsWith("[{\"path\":\"/usr/bin/curl\""));
            EXPECT_TRUE(waitUntil([&] { return stand->output().contains("request"); }));
        } else {
            processPendingEvents();
            EXPECT_FALSE(stand->output().contains("request"));
        }
    }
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
    LocalUsageConnector connector(dir.path(), LocalUsageConnection::DefaultReplyTimeoutMs, installedDaemon);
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
        LocalUsageConnector connector(dir.path(), LocalUsageConnection::DefaultReplyTimeoutMs, installedDaemon);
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
