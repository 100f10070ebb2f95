// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/released_sockets.h"

#include <bpf/bpf.h>

namespace {

// A TCP socket its program closed is handed over when its FIN has gone out;
// one whose peer never answers is handed over from here after this long.
constexpr quint64 ReleasedScansBeforeClosed = 40;

} // namespace

QSet<quint64> ReleasedSockets::goneParents(const FlowRecords &listed, int map)
{
    QSet<quint64> parents;
    for (const auto &[key, record] : listed) {
        if (record.flags & KIVIMO_FLOW_SUBFLOW)
            parents.insert(record.socket);
    }
    for (auto it = parents.begin(); it != parents.end();) {
        kivimo_flow parent;
        it = bpf_map_lookup_elem(map, &*it, &parent) == 0 ? parents.erase(it) : std::next(it);
    }
    return parents;
}

bool ReleasedSockets::ending(const kivimo_flow &record, const QSet<quint64> &goneParents)
{
    return (record.flags & KIVIMO_FLOW_RELEASED)
        || ((record.flags & KIVIMO_FLOW_SUBFLOW) && goneParents.contains(record.socket));
}

bool ReleasedSockets::waitedOut(quint64 key, const kivimo_flow &record, quint64 scan)
{
    m_ending.insert(key);
    // A subflow still carrying bytes is not ending (a server's, whose
    // accepted MPTCP socket never had a record of its own).
    const quint64 total = record.bytes_in + record.bytes_out;
    if ((record.flags & KIVIMO_FLOW_SUBFLOW) && m_subflowTotals.value(key) != total) {
        m_subflowTotals.insert(key, total);
        m_released.remove(key);
    }
    if (!m_released.contains(key))
        m_released.insert(key, scan);
    if (scan - m_released.value(key) < ReleasedScansBeforeClosed)
        return false;
    // Reported this scan, then missed from the map: closed.
    m_released.remove(key);
    return true;
}

void ReleasedSockets::endScan()
{
    m_released.removeIf([&](const auto &entry) { return !m_ending.contains(entry.key()); });
    m_subflowTotals.removeIf([&](const auto &entry) { return !m_ending.contains(entry.key()); });
}
