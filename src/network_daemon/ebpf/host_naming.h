// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>

#include <QHash>
#include <QString>

#include "network_daemon/naming/pending_queries.h"
#include "network_daemon/naming/resolved_names.h"
#include "network_daemon/process/login_defs.h"

struct kivimo_capture_event;
struct kivimo_executable;

// The host names of flows, from what the kernel programs captured: the DNS
// queries of a socket and the answers to them, and the server name a TLS
// client greeting gave.
class HostNaming
{
public:
    // The path of an executable, empty when unknown.
    using ProgramOf = std::function<QString(const kivimo_executable &)>;

    explicit HostNaming(ProgramOf programOf, quint32 firstRegularUid = DefaultFirstRegularUid);
    void setFirstRegularUid(quint32 uid) { m_firstRegularUid = uid; }

    // One capture event as the kernel sent it.
    void capture(const char *data, size_t size, double now);
    // The name of the flow of socket cookie to address: the one its own
    // program looked up, else one any program did, else the name it gave
    // TLS. The socket's TLS name is used up.
    QString nameFor(quint64 cookie, quint32 uid, const QString &program, const QString &address, double now);
    void prune(double now) { m_names.prune(now); }

private:
    void answer(const char *payload, qsizetype length, const kivimo_capture_event &header, double now);

    const ProgramOf m_programOf;
    quint32 m_firstRegularUid;
    ResolvedNames m_names;
    PendingQueries m_queries;
    // TLS server names by socket cookie, until the socket's flow is made.
    QHash<quint64, QString> m_serverNames;
};
