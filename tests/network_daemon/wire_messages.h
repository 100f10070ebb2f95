// SPDX-License-Identifier: MIT
// DNS responses and TLS ClientHellos built byte by byte, as servers and
// browsers put them on the wire.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace wire {

inline void appendU16(QByteArray &out, int value)
{
    out += char((value >> 8) & 0xff);
    out += char(value & 0xff);
}

inline QByteArray dnsName(const QString &name)
{
    QByteArray out;
    for (const QString &label : name.split(u'.', Qt::SkipEmptyParts)) {
        out += char(label.size());
        out += label.toLatin1();
    }
    out += '\0';
    return out;
}

struct Record
{
    QString owner;
    int type = 1; // A 1, CNAME 5, AAAA 28
    QByteArray data;
    quint32 ttl = 300;
};

inline Record cname(const QString &owner, const QString &target)
{
    return {owner, 5, dnsName(target)};
}
inline Record a(const QString &owner, quint8 a0, quint8 a1, quint8 a2, quint8 a3, quint32 ttl = 300)
{
    const char bytes[] = {char(a0), char(a1), char(a2), char(a3)};
    return {owner, 1, QByteArray(bytes, sizeof bytes), ttl};
}

// A response to one question with the answers given; flags as the server sets them.
inline QByteArray dnsResponse(const QString &question, const QList<Record> &answers, int flags = 0x8180)
{
    QByteArray out;
    appendU16(out, 0x4b49);
    appendU16(out, flags);
    appendU16(out, 1);
    appendU16(out, int(answers.size()));
    appendU16(out, 0);
    appendU16(out, 0);
    out += dnsName(question);
    appendU16(out, 1);
    appendU16(out, 1);
    for (const Record &record : answers) {
        out += dnsName(record.owner);
        appendU16(out, record.type);
        appendU16(out, 1);
        appendU16(out, int(record.ttl >> 16));
        appendU16(out, int(record.ttl & 0xffff));
        appendU16(out, int(record.data.size()));
        out += record.data;
    }
    return out;
}

// A TLS 1.3-style ClientHello record naming host (none when empty), with
// another extension before the name as browsers send.
inline QByteArray clientHello(const QString &host)
{
    QByteArray extensions;
    appendU16(extensions, 0x002b); // supported_versions
    appendU16(extensions, 3);
    extensions += QByteArray("\x02\x03\x04", 3);
    if (!host.isEmpty()) {
        QByteArray entry;
        entry += '\0';
        appendU16(entry, int(host.size()));
        entry += host.toLatin1();
        QByteArray list;
        appendU16(list, int(entry.size()));
        list += entry;
        appendU16(extensions, 0);
        appendU16(extensions, int(list.size()));
        extensions += list;
    }
    QByteArray hello;
    appendU16(hello, 0x0303);
    hello += QByteArray(32, 'r');
    hello += char(32);
    hello += QByteArray(32, 's');
    appendU16(hello, 2);
    appendU16(hello, 0x1301);
    hello += char(1);
    hello += '\0';
    appendU16(hello, int(extensions.size()));
    hello += extensions;
    QByteArray handshake;
    handshake += char(1);
    handshake += char(0);
    appendU16(handshake, int(hello.size()));
    handshake += hello;
    QByteArray record("\x16\x03\x01", 3);
    appendU16(record, int(handshake.size()));
    record += handshake;
    return record;
}

} // namespace wire
