// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/socket_marks.h"

#include <netinet/in.h>

QList<SocketMarks> marksOf(const FlowRecords &listed, const QSet<quint64> &finished)
{
    QList<SocketMarks> marks;
    for (const auto &[key, record] : listed) {
        const quint32 marked = record.flags & (KIVIMO_FLOW_RECEIVED_SEQUENCE | KIVIMO_FLOW_SENT_SEQUENCE);
        // An MPTCP subflow's record is made anew after a restart, with its
        // MPTCP socket as owner: a seeded one would have neither.
        if (record.protocol != IPPROTO_TCP || marked == 0
            || (record.flags & (KIVIMO_FLOW_FINISHED | KIVIMO_FLOW_PART | KIVIMO_FLOW_SUBFLOW))
            || finished.contains(key))
            continue;
        marks.append(SocketMarks{key, marked, record.received_end, record.sent_end});
    }
    return marks;
}
