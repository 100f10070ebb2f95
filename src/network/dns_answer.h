// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QtGlobal>

// One address a DNS answer gave, with the name that was asked for (the head
// of its CNAME chain), lower-case and without the final dot.
struct DnsAddressName
{
    QString address;
    QString name;
    quint32 ttlSeconds = 0;

    friend bool operator==(const DnsAddressName &, const DnsAddressName &) = default;
};

// The addresses of a DNS response message (as UDP carries it, without TCP's
// length prefix). Nothing for anything but a whole, well-formed, successful
// response: a name is never taken from a message that does not parse.
std::optional<QList<DnsAddressName>> parseDnsAnswer(const char *data, qsizetype size);

// The same for what a TCP connection from port 53 carried: each message
// behind its two-byte length.
std::optional<QList<DnsAddressName>> parseDnsStream(const char *data, qsizetype size);
