// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSet>

#include "network_daemon/ebpf/flow_map.h"

// Where an open TCP socket's counts stood in the sequence at the last scan,
// whose counts went to the handler: a daemon started after this one counts
// on from there, so what the socket carried meanwhile is counted, and
// nothing twice.
struct SocketMarks
{
    quint64 cookie = 0;
    quint32 flags = 0;
    quint32 receivedEnd = 0;
    quint32 sentEnd = 0;
};

// The marks of the open TCP sockets among listed, those finished left out.
QList<SocketMarks> marksOf(const FlowRecords &listed, const QSet<quint64> &finished);
