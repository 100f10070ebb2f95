// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/socket_listing.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

namespace {

// The state mask sent with every dump request; unlike the fallback source's counted mask, no state
// bits are cleared from it.
constexpr quint32 AllStates = 0xfff;

} // namespace

SocketListing::~SocketListing()
{
    close();
}

void SocketListing::open()
{
    // On failure m_socket stays negative, which isOpen reports; the one-second receive timeout
    // makes a stalled dump fail instead of blocking list.
    m_socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_socket >= 0) {
        timeval timeout{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
}

void SocketListing::close()
{
    // Setting -1 lets close run again, as the destructor does after an explicit close, without
    // closing a descriptor twice.
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

// Four dumps: TCP and UDP, each over IPv4 and IPv6. A failed one clears complete while the others
// still add their records, so callers must check complete before treating absence as closure.
SocketListing::Sockets SocketListing::list()
{
    Sockets sockets;
    for (const int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
        for (const int family : {AF_INET, AF_INET6}) {
            std::optional<std::vector<SocketRecord>> found =
                dumpSockets(m_socket, m_sequence, family, protocol, AllStates, false);
            if (!found) {
                sockets.complete = false;
                continue;
            }
            sockets.records.insert(sockets.records.end(), found->begin(), found->end());
        }
    }
    return sockets;
}

std::optional<quint64> SocketListing::networkNamespace() const
{
    __u64 netns = 0;
    socklen_t netnsSize = sizeof netns;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_NETNS_COOKIE, &netns, &netnsSize) != 0)
        return std::nullopt;
    return netns;
}
