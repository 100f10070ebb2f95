// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "network_daemon/ebpf/flow_map.h"
#include "network_daemon/ebpf/socket_listing.h"
#include "network_daemon/ebpf/socket_marks.h"

class KernelPrograms;
class KnownPrograms;

// The sockets open when the daemon starts: where a daemon before it left
// their counts, and their owners through socket diagnostics and /proc, so
// that one sending and closing before a scan keeps its program; and the
// listening ones' entries in the kernel's map.
class StartAdoption
{
public:
    StartAdoption(const KernelPrograms &kernel, KnownPrograms &programs, SocketListing &listing, QString procRoot);

    // Marks a daemon before this one left, set before start: the sockets
    // still open at start go on from them.
    void inherit(QList<SocketMarks> marks) { m_inherited = std::move(marks); }
    // Puts the inherited marks into the kernel's map before the programs
    // run.
    void seed();
    // Notes the owners of every socket open now.
    void adopt();
    // Removes the seeded records of sockets not open at start.
    void dropUnopened(RemovedRecords &removed);

    const SocketOwner *ownerOf(quint64 socket) const;
    bool contains(quint64 socket) const { return m_sockets.contains(socket); }
    // A socket open at start closed.
    void forget(quint64 socket) { m_sockets.remove(socket); }
    void clear() { m_sockets.clear(); }

private:
    // Its connections inherit a listening socket's owner, as those of a
    // listener that starts later do.
    void noteListener(const SocketRecord &socket, quint64 netns, quint32 owner, const kivimo_executable &executable);

    const KernelPrograms &m_kernel;
    KnownPrograms &m_programs;
    SocketListing &m_listing;
    const QString m_procRoot;
    // Owners of the sockets open at start, until their flow closes.
    QHash<quint64, SocketOwner> m_sockets;
    QList<SocketMarks> m_inherited;
    QSet<quint64> m_seeded;
};
