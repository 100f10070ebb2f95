// SPDX-License-Identifier: MIT
#include "network_daemon/counting/usage_taker.h"

#include <cerrno>

#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The kernel's own limit on supplementary groups.
constexpr int MaxGroups = 65536;

// Starts with room for 64 groups and grows to what the kernel asks for on ERANGE; any other error,
// a size that does not grow, or more than MaxGroups gives none.
std::optional<QList<gid_t>> peerGroups(int socketDescriptor)
{
    QList<gid_t> groups(64);
    for (;;) {
        socklen_t size = socklen_t(groups.size() * qsizetype(sizeof(gid_t)));
        if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            // On success size holds the bytes written, so the list shrinks to the groups actually
            // given.
            groups.resize(qsizetype(size / sizeof(gid_t)));
            return groups;
        }
        // ERANGE: size now holds what the list needs.
        const qsizetype needed = qsizetype(size / sizeof(gid_t));
        if (errno != ERANGE || needed <= groups.size() || needed > MaxGroups)
            return std::nullopt;
        groups.resize(needed);
    }
}

} // namespace

std::optional<gid_t> administratorsGroup()
{
    // The names are tried in this order and the first that exists wins.
    for (const char *name : {"sudo", "wheel", "admin"}) {
        if (const struct group *found = ::getgrnam(name))
            return found->gr_gid;
    }
    return std::nullopt;
}

bool isAdministrator(quint32 uid, const QList<gid_t> &groups, std::optional<gid_t> administrators)
{
    // With no administrators' group only root is an administrator.
    return uid == 0 || (administrators && groups.contains(*administrators));
}

std::optional<UsageTaker> peerTaker(int socketDescriptor, std::optional<gid_t> administrators)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    // A failed read or a pid of 0 or less gives no taker.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0)
        return std::nullopt;
    std::optional<QList<gid_t>> groups = peerGroups(socketDescriptor);
    if (!groups)
        return std::nullopt;
    // The primary gid joins the supplementary groups, so a peer whose primary group is the
    // administrators' group counts too.
    groups->append(credentials.gid);
    return UsageTaker{quint32(credentials.uid), isAdministrator(credentials.uid, *groups, administrators)};
}

UsageTaker processTaker(std::optional<gid_t> administrators)
{
    // getgroups(0, nullptr) gives the count; the second call's result trims the list, and a
    // failure (-1) leaves it empty.
    QList<gid_t> groups(qsizetype(qMax(0, ::getgroups(0, nullptr))));
    groups.resize(qsizetype(qMax(0, ::getgroups(int(groups.size()), groups.data()))));
    // The effective gid is added as peerTaker adds the peer's primary gid.
    groups.append(::getegid());
    const uid_t uid = ::geteuid();
    return UsageTaker{quint32(uid), isAdministrator(uid, groups, administrators)};
}
