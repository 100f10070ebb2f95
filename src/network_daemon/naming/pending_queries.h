// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>

#include "network_daemon/naming/dns_answer.h"

// The DNS questions sockets asked and got no answer to yet: an answer names
// hosts only when it answers the very question its socket asked (the same
// id, name, type and class), not merely one with the query's id. Each user's
// sockets hold at most a share, so that nobody's lookups can push out
// another user's.
class PendingQueries
{
public:
    // Questions kept per socket: the kernel lets through answers to a
    // socket's last four queries.
    static constexpr qsizetype PerSocket = 4;
    static constexpr qsizetype SocketsPerUser = 512;
    static constexpr qsizetype Sockets = 16384;

    void add(quint32 uid, quint64 socket, const DnsQuestion &question);
    // Whether socket asked question and got no answer to it yet; it has one
    // from then on.
    bool answer(quint64 socket, const DnsQuestion &question);
    qsizetype socketCount() const { return m_sockets.size(); }

private:
    struct Asked
    {
        quint32 uid = 0;
        QList<DnsQuestion> questions;
    };
    void forget(quint64 socket);

    QHash<quint64, Asked> m_sockets;
    // Each user's sockets with questions, oldest first.
    QHash<quint32, QList<quint64>> m_byUser;
};
