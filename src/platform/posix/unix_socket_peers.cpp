// SPDX-License-Identifier: MIT
#include "platform/posix/unix_socket_peers.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <QFile>
#include <QHash>

#include "platform/posix/process_files.h"
#include "platform/log.h"

namespace {

// Receive buffer for each recv of netlink replies; a dump comes in several batches.
constexpr size_t ReceiveBufferBytes = 32 * 1024;

// TCP_LISTEN of the kernel's socket states, which Unix sockets share.
constexpr quint8 ListeningState = 10;

// What the diagnostics report about one Unix socket.
struct UnixSocket
{
    // The inode of the connected socket; 0 when the socket is not connected.
    quint64 peer = 0;
    // The bound path, with any trailing NULs removed; empty when the socket is not bound.
    QByteArray name;
    bool listening = false;
};

// Every Unix socket of this network namespace, or only the one with inode
// only (a single lookup, whatever the number of sockets): inode → peer and
// bound name.
QHash<quint64, UnixSocket> unixSockets(std::optional<quint64> only = std::nullopt)
{
    QHash<quint64, UnixSocket> sockets;
    // A netlink socket for the kernel's socket diagnostics; if it cannot be opened, the map comes
    // back empty.
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return sockets;

    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // With only set, the request is a single lookup; without it, NLM_F_DUMP asks for every Unix
    // socket.
    message.header.nlmsg_flags = only ? NLM_F_REQUEST : NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    // Every bit set, so sockets in any state are reported.
    message.request.udiag_states = ~0u;
    // Asks for the name and peer attributes on each socket.
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    if (only) {
        message.request.udiag_ino = quint32(*only);
        // NOCOOKIE in both halves makes the lookup match by inode alone.
        message.request.udiag_cookie[0] = INET_DIAG_NOCOOKIE;
        message.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
    }
    // A zeroed address sends the request to the kernel (nl_pid 0).
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) < 0) {
        ::close(fd);
        return sockets;
    }

    // static thread_local keeps the 32 KiB off the stack while still giving each thread its own
    // buffer.
    alignas(nlmsghdr) static thread_local char buffer[ReceiveBufferBytes];
    bool done = false;
    while (!done) {
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        // A failed or empty receive ends the read, keeping whatever was collected so far.
        if (received <= 0)
            break;
        int left = static_cast<int>(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // NLMSG_DONE ends a dump; an error reply also ends the whole read, not just this
            // batch.
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            // Messages too short to hold a unix_diag_msg are skipped.
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                continue;
            const auto *diag = static_cast<const unix_diag_msg *>(NLMSG_DATA(header));
            UnixSocket socket;
            socket.listening = diag->udiag_state == ListeningState;
            int attributesLeft = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
            // The attributes start right after the fixed diag struct and run to the end of the
            // message.
            for (auto *attribute = reinterpret_cast<rtattr *>(const_cast<unix_diag_msg *>(diag) + 1);
                 RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft)) {
                const auto payload = static_cast<size_t>(RTA_PAYLOAD(attribute));
                // The peer is reported as a 32-bit inode; a payload shorter than that is ignored.
                if (attribute->rta_type == UNIX_DIAG_PEER && payload >= sizeof(quint32)) {
                    quint32 peer = 0;
                    std::memcpy(&peer, RTA_DATA(attribute), sizeof(peer));
                    socket.peer = peer;
                } else if (attribute->rta_type == UNIX_DIAG_NAME) {
                    socket.name =
                        QByteArray(static_cast<const char *>(RTA_DATA(attribute)), static_cast<qsizetype>(payload));
                    // Some programs bind with the terminating NUL counted in.
                    while (socket.name.endsWith('\0'))
                        socket.name.chop(1);
                }
            }
            // Keyed by the socket's own inode.
            sockets.insert(diag->udiag_ino, socket);
        }
        // A lookup is answered by one message, with no end marker.
        done = done || only.has_value();
    }
    ::close(fd);
    return sockets;
}

} // namespace

// Finds pid's socket inodes, takes one full dump, then for each held socket follows its peer inode
// to the other end. Example: pid holds inode 500 with peer 501, and 501 is named socketPath, so
// the result is true.
bool holdsConnectionTo(const QString &procRoot, pid_t pid, const QString &socketPath)
{
    if (socketPath.isEmpty())
        return false;
    const QSet<quint64> held = socketInodes(procRoot, pid);
    // A process that is gone, unreadable or holding no sockets gives false without asking the
    // kernel.
    if (held.isEmpty())
        return false;
    // Names come from the kernel as bytes, so the path is encoded the same way before comparing.
    const QByteArray wanted = QFile::encodeName(socketPath);
    const QHash<quint64, UnixSocket> sockets = unixSockets();
    for (const quint64 inode : held) {
        const auto own = sockets.constFind(inode);
        if (own == sockets.cend() || own->peer == 0)
            continue;
        // The server's end of an accepted connection carries the name of the
        // socket it was accepted from.
        const auto peer = sockets.constFind(own->peer);
        if (peer != sockets.cend() && peer->name == wanted)
            return true;
    }
    return false;
}

// Collects the listening sockets bound at socketPath, then scans every process for one that holds
// any of them.
QList<pid_t> listenersAt(const QString &procRoot, const QString &socketPath)
{
    const QByteArray wanted = QFile::encodeName(socketPath);
    QSet<quint64> listening;
    const QHash<quint64, UnixSocket> sockets = unixSockets();
    for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
        if (it->listening && it->name == wanted)
            listening.insert(it.key());
    }
    QList<pid_t> listeners;
    // Without a listener, the process scan is skipped.
    if (listening.isEmpty())
        return listeners;
    for (const pid_t pid : processIds(procRoot)) {
        if (socketInodes(procRoot, pid).intersects(listening))
            listeners.append(pid);
    }
    return listeners;
}

// Looks up only this descriptor's socket, then checks whether its peer inode is among the sockets
// pid holds.
bool holdsOtherEnd(const QString &procRoot, pid_t pid, int socketDescriptor)
{
    struct stat own;
    // A descriptor that is not a socket, or cannot be examined, gives false.
    if (::fstat(socketDescriptor, &own) != 0 || !S_ISSOCK(own.st_mode))
        return false;
    const QSet<quint64> held = socketInodes(procRoot, pid);
    if (held.isEmpty())
        return false;
    const QHash<quint64, UnixSocket> sockets = unixSockets(quint64(own.st_ino));
    const auto ours = sockets.constFind(quint64(own.st_ino));
    // An unconnected socket (peer 0) or one the lookup did not return gives false.
    return ours != sockets.cend() && ours->peer != 0 && held.contains(ours->peer);
}

// SO_PEERCRED gives the pid and uid the kernel recorded at connect; the pidfd is opened right
// afterwards so that it refers to that process.
std::optional<PinnedPeer> PinnedPeer::pin(int socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    // A failed query or a pid of 0 or less means the peer cannot be pinned.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0)
        return std::nullopt;
    // No libc wrapper is used here, so pidfd_open is called through syscall.
    const int pidfd = int(::syscall(SYS_pidfd_open, credentials.pid, 0));
    if (pidfd < 0) {
        // A peer gone already is no failure of ours; a kernel without
        // pidfds (before 5.3) is, and refuses every peer.
        if (errno != ESRCH)
            qCWarning(lcNetworkExtension, "Can't pin peer %d: %s", int(credentials.pid), strerror(errno));
        return std::nullopt;
    }
    // The socket descriptor is not owned by the pin and is never closed by it.
    return PinnedPeer(pidfd, socketDescriptor, credentials.pid, credentials.uid);
}

PinnedPeer::PinnedPeer(int pidfd, int socketDescriptor, pid_t pid, uid_t uid)
    : m_pidfd(pidfd)
    , m_socketDescriptor(socketDescriptor)
    , m_pid(pid)
    , m_uid(uid)
{
}

// The moved-from object's pidfd becomes -1, so only one destructor closes it.
PinnedPeer::PinnedPeer(PinnedPeer &&other) noexcept
    : m_pidfd(std::exchange(other.m_pidfd, -1))
    , m_socketDescriptor(other.m_socketDescriptor)
    , m_pid(other.m_pid)
    , m_uid(other.m_uid)
{
}

PinnedPeer::~PinnedPeer()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool PinnedPeer::isAlive() const
{
    // Refused permission still means there is a process to refuse it for.
    return ::syscall(SYS_pidfd_send_signal, m_pidfd, 0, nullptr, 0) == 0 || errno == EPERM;
}

bool PinnedPeer::stillHoldsConnection(const QString &procRoot) const
{
    // Liveness last: a process alive now was alive all along, so the pid
    // looked up before was still its own.
    return holdsOtherEnd(procRoot, m_pid, m_socketDescriptor) && isAlive();
}
