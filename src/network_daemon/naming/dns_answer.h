// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArrayView>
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

// The one question of a DNS message, query or response: its id, the name
// asked for (lower-case, without the final dot), type and class.
struct DnsQuestion
{
    quint16 id = 0;
    QString name;
    quint16 type = 0;
    quint16 klass = 0;

    friend bool operator==(const DnsQuestion &, const DnsQuestion &) = default;
};

// Nothing for a message of more or fewer questions, or one that does not
// parse that far.
std::optional<DnsQuestion> parseDnsQuestion(const char *data, qsizetype size);

// The messages of what a TCP connection to or from port 53 carried, each
// behind its two-byte length; nothing when they do not fill it exactly.
std::optional<QList<QByteArrayView>> splitDnsStream(const char *data, qsizetype size);
