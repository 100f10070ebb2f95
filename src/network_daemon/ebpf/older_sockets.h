// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "network_daemon/ebpf/flow_map.h"
#include "network_daemon/ebpf/socket_listing.h"

class KernelPrograms;
class KnownPrograms;

// Owners found through /proc for sockets the kernel programs did not see
// created (open before the daemon, or whose announcement was lost), found
// among the processes of each socket's user.
class OlderSockets
{
public:
    // Descriptors of one user's processes read a scan, at most, to find the
    // owners of sockets the programs did not see created.
    static constexpr qsizetype OwnerSearchDescriptors = 16384;
    // The searches for such owners since start: how many, the descriptors
    // they read, and the most any one search read of one user's.
    struct Searches
    {
        quint64 searches = 0;
        quint64 descriptors = 0;
        qsizetype mostOfOneUser = 0;
    };

    OlderSockets(const KernelPrograms &kernel, KnownPrograms &programs, SocketListing &listing, QString procRoot);

    // Whether a socket's record asks for its owner to be searched for:
    // unowned, of a protocol socket diagnostics know, and not searched yet.
    bool wanted(quint64 socket, const kivimo_flow &record) const;
    // Searches the owners of sockets (by cookie, with the charge of their
    // records); a socket the kernel no longer has loses its record.
    void adopt(const QHash<quint64, quint32> &charges, RemovedRecords &removed);
    const SocketOwner *ownerOf(quint64 socket) const;
    // Forgets the sockets that are no longer among these.
    void keepOnly(const QSet<quint64> &sockets);
    Searches searches() const { return m_searches; }

private:
    const KernelPrograms &m_kernel;
    KnownPrograms &m_programs;
    SocketListing &m_listing;
    const QString m_procRoot;
    QHash<quint64, SocketOwner> m_adopted;
    QSet<quint64> m_tried;
    Searches m_searches;
};
