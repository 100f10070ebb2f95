// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>

#include <QList>
#include <QString>

// Whether process pid (seen under procRoot) holds a socket connected to the
// listening Unix socket at socketPath. The kernel's socket diagnostics give
// each socket's peer and the path of the socket it was accepted from, so a
// program cannot fake this, unlike what it tells a server about itself.
bool holdsConnectionTo(const QString &procRoot, pid_t pid, const QString &socketPath);

// The processes (seen under procRoot) that hold the Unix socket listening at
// socketPath, in ascending order.
QList<pid_t> listenersAt(const QString &procRoot, const QString &socketPath);

// Whether process pid (seen under procRoot) holds the other end of the
// connection whose own end is open on socketDescriptor.
bool holdsOtherEnd(const QString &procRoot, pid_t pid, int socketDescriptor);

// The process at the other end of an accepted connection, pinned by a pidfd
// taken right after reading the credentials the kernel recorded at connect.
// A check of that pid then speaks for this connection only if, when it has
// completed, stillHoldsConnection() confirms the same process is alive (so
// its pid cannot have passed to another) and holds the other end (so it did
// not hand the connection to someone else).
class PinnedPeer
{
public:
    static std::optional<PinnedPeer> pin(int socketDescriptor);

    PinnedPeer(PinnedPeer &&other) noexcept;
    PinnedPeer &operator=(PinnedPeer &&) = delete;
    ~PinnedPeer();

    pid_t pid() const { return m_pid; }
    uid_t uid() const { return m_uid; }

    bool stillHoldsConnection(const QString &procRoot = QStringLiteral("/proc")) const;
    // The pinned process has not ended (a zombie not yet reaped still counts,
    // as it keeps its pid).
    bool isAlive() const;

private:
    PinnedPeer(int pidfd, int socketDescriptor, pid_t pid, uid_t uid);

    int m_pidfd;
    int m_socketDescriptor;
    pid_t m_pid;
    uid_t m_uid;
};
