// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

#include <QHash>
#include <QSet>

#include "network_daemon/ebpf/flow_map.h"

class KernelPrograms;

// The final counts of closed sockets: the records the kernel listed as final,
// handed over once their program is named, then removed from its map.
class FinishedRecords
{
public:
    using Named = std::function<bool(const kivimo_executable &)>;
    using Close = std::function<void(quint64 cookie, const kivimo_flow &final)>;

    explicit FinishedRecords(const KernelPrograms &kernel);

    // The records the kernel listed as final since they were last read,
    // or, when a CPU listed more than its list keeps, every record.
    FlowRecords read();
    // Closes the sockets whose records hold final counts and removes those
    // records from the kernel's map; gives their keys.
    QSet<quint64> take(const FlowRecords &records, const Named &named, const Close &close, RemovedRecords &removed);
    // Kernel records looked through for final counts.
    quint64 examined() const { return m_examined; }
    void clear() { m_read.clear(); }

private:
    void remove(const std::vector<quint64> &keys, const std::vector<quint32> &charges, RemovedRecords &removed);

    const KernelPrograms &m_kernel;
    // Per CPU, how many keys of final records its list had when read.
    std::vector<quint64> m_read;
    quint64 m_examined = 0;
    // Final records left in the map until their program is named, with the
    // reads they waited.
    QHash<quint64, int> m_unnamed;
};
