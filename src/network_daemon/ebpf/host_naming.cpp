// SPDX-License-Identifier: MIT
#include "network_daemon/ebpf/host_naming.h"

#include <cstddef>
#include <cstring>

#include <netinet/in.h>

#include "network_daemon/bpf/flow_records.h"
#include "network_daemon/naming/client_hello.h"
#include "network_daemon/naming/dns_answer.h"

namespace {

constexpr qsizetype MaxServerNames = 10000;

} // namespace

HostNaming::HostNaming(ProgramOf programOf, quint32 firstRegularUid)
    : m_programOf(std::move(programOf))
    , m_firstRegularUid(firstRegularUid)
{
}

void HostNaming::capture(const char *data, size_t size, double now)
{
    if (size < offsetof(kivimo_capture_event, data))
        return;
    kivimo_capture_event header;
    std::memcpy(&header, data, offsetof(kivimo_capture_event, data));
    const char *payload = data + offsetof(kivimo_capture_event, data);
    const qsizetype length = qsizetype(qMin<size_t>(header.length, size - offsetof(kivimo_capture_event, data)));
    if (header.kind == KIVIMO_EVENT_HELLO) {
        if (std::optional<QString> name = clientHelloServerName(payload, length)) {
            if (m_serverNames.size() >= MaxServerNames)
                m_serverNames.clear();
            m_serverNames.insert(header.cookie, *name);
        }
        return;
    }
    // Only the socket's own queries were captured. A flow is named from the
    // answers its own program got, or the system resolver's (a system
    // account's), which another user cannot send.
    if (!(header.flags & KIVIMO_FLOW_OWNED))
        return;
    answer(payload, length, header, now);
}

void HostNaming::answer(const char *payload, qsizetype length, const kivimo_capture_event &header, double now)
{
    // UDP carries one message; TCP puts each behind its length.
    QList<QByteArrayView> messages{QByteArrayView(payload, length)};
    if (header.protocol == IPPROTO_TCP)
        messages = splitDnsStream(payload, length).value_or(QList<QByteArrayView>());
    for (const QByteArrayView message : std::as_const(messages)) {
        const std::optional<DnsQuestion> question = parseDnsQuestion(message.data(), message.size());
        if (!question)
            continue;
        if (header.kind == KIVIMO_EVENT_QUERY) {
            m_queries.add(header.uid, header.cookie, *question);
            continue;
        }
        // An answer with the query's id but another question (a server
        // answering what it was not asked) names nothing.
        if (!m_queries.answer(header.cookie, *question))
            continue;
        const std::optional<QList<DnsAddressName>> answers = parseDnsAnswer(message.data(), message.size());
        if (!answers || answers->isEmpty())
            continue;
        m_names.add(header.uid, m_programOf(header.executable), *answers, now, header.uid < m_firstRegularUid);
    }
}

QString HostNaming::nameFor(quint64 cookie, quint32 uid, const QString &program, const QString &address, double now)
{
    const QString name = m_names.nameFor(uid, program, address, now);
    const QString serverName = m_serverNames.take(cookie);
    return name.isEmpty() ? serverName : name;
}
