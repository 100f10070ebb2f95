// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/posix/process_files.h"
#include "platform/posix/unix_socket_peers.h"

namespace {

// A listening Unix socket whose connections the test accepts by hand, so
// each check runs at a moment the test chooses.
class Listener
{
public:
    // Binds a socket in a fresh temporary directory. If bind or listen fails, the descriptor is
    // closed and set to -1, so isListening() reports false.
    Listener()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The zeroed address keeps the last byte of sun_path as the terminator; a longer path
        // would be cut short.
        std::strncpy(address.sun_path, QFile::encodeName(path()).constData(), sizeof address.sun_path - 1);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isListening() const { return m_fd >= 0; }
    QString path() const { return m_dir.filePath(QStringLiteral("peer.sock")); }
    // Takes one queued connection, or returns -1, which the tests reject with ASSERT_GE.
    int accept() const { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    // Declared before m_fd and so built before the constructor body calls path(). It is destroyed
    // after the destructor has closed the socket.
    QTemporaryDir m_dir;
    int m_fd = -1;
};

// The test peer in one of its connecting modes; it runs until stdin closes.
class Peer
{
public:
    Peer(const QString &mode, const QString &socketPath)
    {
        // The peer gets its mode and the socket path as its two arguments.
        m_process.start(QStringLiteral(KIVIMO_TEST_PEER), {mode, socketPath});
        m_process.waitForStarted();
    }
    ~Peer() { end(); }
    QByteArray line()
    {
        // Waits in ten-second steps until a whole line has arrived. If a wait fails, for a timeout
        // or an exit, it returns whatever was read, possibly nothing.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10'000)) {}
        return m_process.readLine().trimmed();
    }
    void end()
    {
        // Closing stdin is what makes the peer exit; waiting for it lets later checks see the
        // process gone.
        m_process.closeWriteChannel();
        m_process.waitForFinished();
    }
    pid_t pid() const { return pid_t(m_process.processId()); }

private:
    QProcess m_process;
};

// Owns an accepted descriptor and closes it at scope end; a failed accept's -1 is left alone.
struct Connection
{
    explicit Connection(int descriptor)
        : fd(descriptor)
    {
    }
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

TEST(PinnedPeer, HoldsWhileTheConnectingProcessLivesAndHoldsTheOtherEnd)
{
    Listener listener;
    ASSERT_TRUE(listener.isListening());
    Peer peer(QStringLiteral("connect"), listener.path());
    // Waiting for "connected" before accepting ensures the connection is already queued.
    ASSERT_EQ(peer.line(), "connected");
    const pid_t pid = peer.pid();
    const Connection connection(listener.accept());
    ASSERT_GE(connection.fd, 0);

    // The pinned peer must name the connecting process's pid and this test's effective uid.
    const std::optional<PinnedPeer> pinned = PinnedPeer::pin(connection.fd);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->pid(), pid);
    EXPECT_EQ(pinned->uid(), ::geteuid());
    EXPECT_TRUE(pinned->isAlive());
    EXPECT_TRUE(pinned->stillHoldsConnection());
    // This end is not the other end.
    EXPECT_FALSE(holdsOtherEnd(QStringLiteral("/proc"), ::getpid(), connection.fd));

    // Once the peer has exited, it is neither alive nor holding its end.
    peer.end();
    EXPECT_FALSE(pinned->isAlive());
    EXPECT_FALSE(pinned->stillHoldsConnection());
}

TEST(PinnedPeer, APeerThatIsGoneBeforeItIsPinnedIsNoPeer)
{
    Listener listener;
    ASSERT_TRUE(listener.isListening());
    Peer peer(QStringLiteral("connect"), listener.path());
    ASSERT_EQ(peer.line(), "connected");
    // The peer exits before the connection is even accepted. Either pinning fails, or the pinned
    // peer must not hold the connection; both are accepted.
    peer.end();
    const Connection connection(listener.accept());
    ASSERT_GE(connection.fd, 0);
    const std::optional<PinnedPeer> pinned = PinnedPeer::pin(connection.fd);
    EXPECT_TRUE(!pinned || !pinned->stillHoldsConnection());
}

TEST(PinnedPeer, APeerThatHandedItsConnectionOnNoLongerSpeaksForIt)
{
    Listener listener;
    ASSERT_TRUE(listener.isListening());
    Peer peer(QStringLiteral("pass"), listener.path());
    const QByteArray passed = peer.line();
    ASSERT_TRUE(passed.startsWith("passed ")) << passed.constData();
    // The peer prints "passed <pid>" for a child it handed its connection to; mid(7) skips the
    // word and the space.
    const std::optional<pid_t> child = parsePid(passed.mid(7));
    ASSERT_TRUE(child);
    const Connection connection(listener.accept());
    ASSERT_GE(connection.fd, 0);

    const std::optional<PinnedPeer> pinned = PinnedPeer::pin(connection.fd);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->pid(), peer.pid());
    EXPECT_TRUE(pinned->isAlive());
    // The pinned process is still alive, but only its child now holds the other end.
    EXPECT_FALSE(pinned->stillHoldsConnection());
    EXPECT_TRUE(holdsOtherEnd(QStringLiteral("/proc"), *child, connection.fd));
}

// A process that took the pinned one's pid and holds the other end (as the
// /proc tree below says) is still not the peer: the pidfd says the pinned
// process is gone.
TEST(PinnedPeer, AProcessThatTookThePeersPidIsNotThePeer)
{
    Listener listener;
    ASSERT_TRUE(listener.isListening());
    Peer peer(QStringLiteral("pass"), listener.path());
    const QByteArray passed = peer.line();
    const std::optional<pid_t> child = parsePid(passed.mid(7));
    ASSERT_TRUE(child) << passed.constData();
    const pid_t pid = peer.pid();
    const Connection connection(listener.accept());
    ASSERT_GE(connection.fd, 0);
    const std::optional<PinnedPeer> pinned = PinnedPeer::pin(connection.fd);
    ASSERT_TRUE(pinned);

    // The tree gives the pinned pid the sockets the child holds.
    QTemporaryDir proc;
    // A fake /proc in which the pinned pid's fd folder links to every socket the child holds.
    const QString fds = proc.filePath(QStringLiteral("%1/fd").arg(pid));
    ASSERT_TRUE(QDir().mkpath(fds));
    int n = 0;
    for (const quint64 inode : socketInodes(QStringLiteral("/proc"), *child))
        ASSERT_TRUE(QFile::link(QStringLiteral("socket:[%1]").arg(inode), QStringLiteral("%1/%2").arg(fds).arg(n++)));
    ASSERT_TRUE(holdsOtherEnd(proc.path(), pid, connection.fd));
    // With the fake tree, the live pinned process counts as still holding the connection.
    EXPECT_TRUE(pinned->stillHoldsConnection(proc.path()));

    // The real process is killed. The fake tree still claims the pid holds the end, but the peer
    // must now count as gone.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    peer.end();
    EXPECT_FALSE(pinned->isAlive());
    EXPECT_TRUE(holdsOtherEnd(proc.path(), pid, connection.fd));
    EXPECT_FALSE(pinned->stillHoldsConnection(proc.path()));
}

} // namespace
