// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/older_sockets.h"

#include <netinet/in.h>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "flows.skel.h"
#include "network_daemon/counting/socket_owners.h"
#include "network_daemon/ebpf/kernel_programs.h"
#include "network_daemon/ebpf/known_programs.h"

OlderSockets::OlderSockets(const KernelPrograms &kernel, KnownPrograms &programs, SocketListing &listing,
                           QString procRoot)
    : m_kernel(kernel)
    , m_programs(programs)
    , m_listing(listing)
    , m_procRoot(std::move(procRoot))
{
}

bool OlderSockets::wanted(quint64 socket, const kivimo_flow &record) const
{
    // Socket diagnostics know TCP and UDP sockets only: those of other
    // protocols stay without program rather than be taken as gone.
    const bool diagnosable = record.protocol == IPPROTO_TCP || record.protocol == IPPROTO_UDP;
    return !(record.flags & KIVIMO_FLOW_OWNED) && diagnosable && !m_adopted.contains(socket)
        && !m_tried.contains(socket);
}

void OlderSockets::adopt(const QHash<quint64, quint32> &charges, RemovedRecords &removed)
{
    for (auto it = charges.cbegin(); it != charges.cend(); ++it)
        m_tried.insert(it.key());
    if (!m_listing.isOpen())
        return;
    QHash<quint64, SocketRecord> byCookie;
    QSet<quint64> present;
    const SocketListing::Sockets sockets = m_listing.list();
    for (const SocketRecord &socket : sockets.records) {
        if (!charges.contains(socket.cookie))
            continue;
        present.insert(socket.cookie);
        if (socket.inode != 0)
            byCookie.insert(socket.cookie, socket);
    }
    // A socket the kernel no longer has sent its last bytes after it was
    // released (an older socket, whose end the programs could not follow):
    // its record would never be removed. Its counts are reported this scan,
    // and its absence from the map closes it.
    if (sockets.complete) {
        const int map = m_kernel.flowsMap();
        for (auto it = charges.cbegin(); it != charges.cend(); ++it) {
            if (!present.contains(it.key()) && bpf_map_delete_elem(map, &it.key()) == 0)
                removed.note(it.value());
        }
    }
    // Searched among the processes of each socket's user, a bounded number
    // of descriptors a scan: descriptors one user hoards (or a socket in
    // flight that no process holds) cost the daemon little, and cost the
    // other users' sockets nothing.
    QHash<quint64, quint32> uidOfInode;
    for (const SocketRecord &socket : std::as_const(byCookie))
        uidOfInode.insert(socket.inode, socket.uid);
    OwnerSearchCost cost;
    const QHash<quint64, quint32> owners =
        findSocketOwnersByUser(m_procRoot, uidOfInode, OwnerSearchDescriptors, &cost);
    m_searches.searches += uidOfInode.isEmpty() ? 0 : 1;
    m_searches.descriptors += quint64(cost.descriptors);
    m_searches.mostOfOneUser = qMax(m_searches.mostOfOneUser, cost.mostOfOneUser);
    for (auto it = byCookie.cbegin(); it != byCookie.cend(); ++it) {
        const auto owner = owners.constFind(it->inode);
        if (owner != owners.constEnd())
            m_adopted.insert(it.key(), SocketOwner{*owner, it->uid, m_programs.currentVersion(*owner)});
    }
}

const SocketOwner *OlderSockets::ownerOf(quint64 socket) const
{
    const auto found = m_adopted.constFind(socket);
    return found == m_adopted.constEnd() ? nullptr : &*found;
}

void OlderSockets::keepOnly(const QSet<quint64> &sockets)
{
    m_adopted.removeIf([&](const auto &entry) { return !sockets.contains(entry.key()); });
    m_tried.removeIf([&](const quint64 cookie) { return !sockets.contains(cookie); });
}
