// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QSet>

#include "network_daemon/ebpf/flow_map.h"

// Sockets whose end may never show: released by their program, or subflows
// whose MPTCP socket's record is gone (a socket that never carried a byte, an
// MPTCP socket whose subflows hold its owner, a lost FIN). Each is let go
// after a while all the same.
class ReleasedSockets
{
public:
    // The MPTCP sockets among listed with subflows whose own records are
    // gone from map: a subflow outliving its socket's record by long ends
    // like a released socket.
    static QSet<quint64> goneParents(const FlowRecords &listed, int map);
    // Whether a record is one of those.
    static bool ending(const kivimo_flow &record, const QSet<quint64> &goneParents);

    void beginScan() { m_ending.clear(); }
    // Notes an ending record in scan; whether it has waited long enough to
    // be taken as closed.
    bool waitedOut(quint64 key, const kivimo_flow &record, quint64 scan);
    // Forgets the records that were not ending this scan.
    void endScan();

private:
    // The scan in which each released TCP socket was first seen so.
    QHash<quint64, quint64> m_released;
    // The bytes each subflow whose MPTCP socket has no record had carried
    // when last seen.
    QHash<quint64, quint64> m_subflowTotals;
    QSet<quint64> m_ending;
};
