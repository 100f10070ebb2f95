// SPDX-License-Identifier: MIT
#include "network_daemon/naming/pending_queries.h"

void PendingQueries::add(quint32 uid, quint64 socket, const DnsQuestion &question)
{
    auto asked = m_sockets.find(socket);
    if (asked == m_sockets.end()) {
        // The user's oldest socket makes room; where the user holds none
        // and every user's room is taken, the question is not kept (its
        // answer names nothing).
        const QList<quint64> mine = m_byUser.value(uid);
        if (!mine.isEmpty() && (mine.size() >= SocketsPerUser || m_sockets.size() >= Sockets))
            forget(mine.first());
        if (m_sockets.size() >= Sockets)
            return;
        m_byUser[uid].append(socket);
        asked = m_sockets.insert(socket, Asked{uid, {}});
    }
    if (asked->questions.size() >= PerSocket)
        asked->questions.removeFirst();
    asked->questions.append(question);
}

bool PendingQueries::answer(quint64 socket, const DnsQuestion &question)
{
    const auto asked = m_sockets.find(socket);
    if (asked == m_sockets.end() || !asked->questions.removeOne(question))
        return false;
    if (asked->questions.isEmpty())
        forget(socket);
    return true;
}

void PendingQueries::forget(quint64 socket)
{
    const auto asked = m_sockets.constFind(socket);
    if (asked == m_sockets.constEnd())
        return;
    const auto mine = m_byUser.find(asked->uid);
    if (mine != m_byUser.end()) {
        mine->removeOne(socket);
        if (mine->isEmpty())
            m_byUser.erase(mine);
    }
    m_sockets.erase(asked);
}
