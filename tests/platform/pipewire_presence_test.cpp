// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/desktop/pipewire_presence.h"
#include "platform/desktop/pipewire_sensor_streams.h"
#include "support/event_loop.h"
#include "support/pipewire_server.h"

namespace {

// A bare remote name is joined to the first directory argument if set, else to the XDG runtime
// directory, defaulting to pipewire-0; an absolute remote is kept; a relative or missing
// directory, or a name with "..", gives an empty path.
TEST(PipeWirePresence, FindsTheSocketAClientWouldReach)
{
    struct Case
    {
        QByteArray remote;
        QByteArray runtimeDir;
        QByteArray xdgRuntimeDir;
        QString expected;
    };
    const QList<Case> cases{
        {"", "", "/run/user/1000", QStringLiteral("/run/user/1000/pipewire-0")},
        {"", "/run/pw", "/run/user/1000", QStringLiteral("/run/pw/pipewire-0")},
        {"pipewire-1", "", "/run/user/1000", QStringLiteral("/run/user/1000/pipewire-1")},
        {"/elsewhere/socket", "", "", QStringLiteral("/elsewhere/socket")},
        {"", "", "", QString()},
        {"", "", "relative", QString()},
        {"../../etc/pipewire", "", "/run/user/1000", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pipeWireSocketPath(c.remote, c.runtimeDir, c.xdgRuntimeDir), c.expected)
            << c.remote.constData() << " " << c.runtimeDir.constData() << " " << c.xdgRuntimeDir.constData();
}

// The test listener, copied as name, listening at socket, and seen listening.
struct Listener
{
    // The copy's file name is what tells a session systemd apart from a server in the checks
    // below; if copying fails, listening stays false and the tests fail on it.
    Listener(const QTemporaryDir &programs, const QString &name, const QString &socket)
    {
        const QString copy = programs.filePath(name);
        if (!QFile::copy(QStringLiteral(KIVIMO_TEST_LISTENER), copy)
            || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        process.start(copy, {socket});
        // Waits up to 10 s for the "listening" line, so no check runs before the socket is bound.
        listening = process.waitForReadyRead(10'000) && process.readLine() == "listening\n";
    }
    ~Listener()
    {
        // Kills and reaps the process so the socket has no holder once the listener goes out of
        // scope.
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    bool listening = false;
};

TEST(PipeWirePresence, AServerListensWhenAProcessOfTheUserOtherThanSystemdHoldsItsSocket)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("pipewire-0"));
    EXPECT_FALSE(serverListens(QStringLiteral("/proc"), ::geteuid(), socket));
    {
        Listener server(folder, QStringLiteral("pipewire"), socket);
        ASSERT_TRUE(server.listening);
        EXPECT_TRUE(serverListens(QStringLiteral("/proc"), ::geteuid(), socket));
        // A process of another user, or one holding a different socket path, does not count as the
        // server.
        EXPECT_FALSE(serverListens(QStringLiteral("/proc"), ::geteuid() + 1, socket));
        EXPECT_FALSE(serverListens(QStringLiteral("/proc"), ::geteuid(), socket + QStringLiteral("-other")));
    }
    // Removes the socket file the first listener left, so the second can bind the same path.
    QFile::remove(socket);
    // The session's systemd holds the socket of a server it starts on the
    // first connection.
    Listener activator(folder, QStringLiteral("systemd"), socket);
    ASSERT_TRUE(activator.listening);
    EXPECT_FALSE(serverListens(QStringLiteral("/proc"), ::geteuid(), socket));
}

TEST(PipeWirePresence, WatchingConnectsOnlyToASocketAServerHolds)
{
    for (const auto &[name, connects] : {std::pair{"systemd", false}, std::pair{"pipewire", true}}) {
        PipeWireServer runtime; // its folder only; no server starts
        QTemporaryDir programs;
        Listener listener(programs, QString::fromLatin1(name), runtime.runtimeDir() + QStringLiteral("/pipewire-0"));
        ASSERT_TRUE(listener.listening) << name;
        PipeWireSensorStreams streams;
        // A line from the listener shows it accepted a connection; the wait spans four first-retry
        // periods so retries have time to happen.
        const bool accepted =
            waitUntil([&] { return listener.process.canReadLine(); }, 4 * PipeWireSensorStreams::FirstRetryMs);
        EXPECT_EQ(accepted, connects) << name;
        // The listener speaks no PipeWire, so even an accepted connection never makes the streams
        // object connected.
        EXPECT_FALSE(streams.isConnected()) << name;
    }
}

} // namespace
