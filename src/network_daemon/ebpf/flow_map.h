// SPDX-License-Identifier: MIT
#pragma once

#include <utility>
#include <vector>

#include <QHash>
#include <QSet>
#include <QtGlobal>

#include "network_daemon/bpf/flow_records.h"

struct kivimo_flows;

// Records of the kernel's flows map by key.
using FlowRecords = std::vector<std::pair<quint64, kivimo_flow>>;

// Every record of the flows map.
FlowRecords readFlows(int map);

// The cookie of the socket a record counts for: its key, or the socket a
// record of one more UDP remote belongs to.
inline quint64 socketOf(quint64 key, const kivimo_flow &record)
{
    return (record.flags & KIVIMO_FLOW_PART) ? record.socket : key;
}

// The kernel's records removed here, per charge: the kernel makes room in a
// share only for records it hears were removed.
class RemovedRecords
{
public:
    void note(quint32 charge);
    // Tells the kernel the counts that changed since the last time.
    void flush(const kivimo_flows *kernel);
    void clear();

private:
    QHash<quint32, quint64> m_removed;
    QSet<quint32> m_changed;
};
