// SPDX-License-Identifier: MIT
#include "network_daemon/naming/dns_answer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <QHash>

#include "platform/big_endian.h"

namespace {

// A DNS header is 12 bytes; 255 caps a name's text, 32 the compression pointers followed per name
// and 16 the CNAME hops followed per address.
constexpr qsizetype HeaderBytes = 12;
constexpr int MaxNameBytes = 255;
constexpr int MaxPointerJumps = 32;
constexpr int MaxChain = 16;
constexpr quint16 TypeA = 1;
constexpr quint16 TypeCname = 5;
constexpr quint16 TypeAaaa = 28;
constexpr quint16 ClassIn = 1;

class Reader
{
public:
    Reader(const unsigned char *data, qsizetype size)
        : m_data(data)
        , m_size(size)
    {
    }

    template<typename Number>
    bool number(qsizetype at, Number &value) const
    {
        // The value's size comes from Number, and the read fails if it would pass the message's
        // end.
        return readBigEndian(QByteArrayView(m_data, m_size), at, value);
    }

    // Reads the name at at into name; end is where the name's bytes end in
    // place (after the first pointer, if any).
    bool name(qsizetype at, QByteArray &name, qsizetype &end) const
    {
        // A length byte with both top bits set is a pointer to a 14-bit offset: bytes c0 0c send
        // the reader to offset 12, the question name just after the header.
        name.clear();
        end = -1;
        int jumps = 0;
        for (;;) {
            if (at >= m_size)
                return false;
            const unsigned length = m_data[at];
            if ((length & 0xc0) == 0xc0) {
                if (at + 2 > m_size || ++jumps > MaxPointerJumps)
                    return false;
                const qsizetype target = qsizetype((length & 0x3f) << 8 | m_data[at + 1]);
                // Only backwards, so no pointer can loop.
                if (target >= at)
                    return false;
                // Only the first pointer sets end, so the caller carries on after its two bytes
                // rather than after the labels it led to.
                if (end < 0)
                    end = at + 2;
                at = target;
                continue;
            }
            // Top bits 01 or 10 are other label kinds, which are refused.
            if (length & 0xc0)
                return false;
            if (length == 0) {
                if (end < 0)
                    end = at + 1;
                return true;
            }
            // The +1 counts the dot before the label, so the joined text stays under 255 bytes.
            if (at + 1 + qsizetype(length) > m_size || name.size() + qsizetype(length) + 1 > MaxNameBytes)
                return false;
            if (!name.isEmpty())
                name += '.';
            // Any byte outside letters, digits, '-' and '_' fails the whole name; letters are
            // lower-cased.
            for (unsigned i = 0; i < length; ++i) {
                const unsigned char c = m_data[at + 1 + i];
                const bool allowed =
                    (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
                if (!allowed)
                    return false;
                name += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            at += 1 + length;
        }
    }

    // No bounds check; callers check rdata against the size first.
    const unsigned char *at(qsizetype offset) const { return m_data + offset; }

private:
    const unsigned char *m_data;
    qsizetype m_size;
};

} // namespace

std::optional<QList<DnsAddressName>> parseDnsAnswer(const char *data, qsizetype size)
{
    if (size < HeaderBytes)
        return std::nullopt;
    const Reader reader(reinterpret_cast<const unsigned char *>(data), size);
    quint16 flags = 0;
    quint16 questions = 0;
    quint16 answers = 0;
    // These reads cannot fail, since size is at least 12; flags sit at 2, the question count at 4,
    // the answer count at 6.
    reader.number(2, flags);
    reader.number(4, questions);
    reader.number(6, answers);
    // QR must mark a response, the opcode be a standard query, the rcode no error, and the TC bit
    // clear.
    const bool response = flags & 0x8000;
    const int opcode = (flags >> 11) & 0xf;
    const int rcode = flags & 0xf;
    const bool truncated = flags & 0x0200;
    if (!response || opcode != 0 || rcode != 0 || truncated || questions != 1)
        return std::nullopt;

    QByteArray asked;
    qsizetype at = HeaderBytes;
    // at moves past the question name, then past its type and class.
    if (!reader.name(at, asked, at) || at + 4 > size)
        return std::nullopt;
    at += 4;

    // name -> where its CNAME came from, and the addresses by owner name.
    QHash<QByteArray, QByteArray> aliasOf;
    QList<std::pair<QByteArray, DnsAddressName>> addresses;
    // Only the answer section is read; authority and additional records after it are ignored.
    for (int i = 0; i < answers; ++i) {
        QByteArray owner;
        if (!reader.name(at, owner, at))
            return std::nullopt;
        quint16 type = 0;
        quint16 klass = 0;
        quint32 ttl = 0;
        quint16 length = 0;
        // Each record's fixed part is type (2), class (2), TTL (4) and data length (2).
        if (!reader.number(at, type) || !reader.number(at + 2, klass) || !reader.number(at + 4, ttl)
            || !reader.number(at + 8, length))
            return std::nullopt;
        const qsizetype rdata = at + 10;
        if (rdata + length > size)
            return std::nullopt;
        at = rdata + length;
        // at is already past this record, so records of other classes are simply passed over.
        if (klass != ClassIn)
            continue;
        // A TTL with the top bit set counts as zero.
        if (ttl & 0x80000000u)
            ttl = 0;
        if (type == TypeCname) {
            QByteArray target;
            qsizetype end = 0;
            // The CNAME target must fill the record's data exactly.
            if (!reader.name(rdata, target, end) || end != at)
                return std::nullopt;
            // Maps the target back to its owner, so chains are walked toward the question; for a
            // repeated target the later owner wins.
            aliasOf.insert(target, owner);
        } else if (type == TypeA || type == TypeAaaa) {
            const int family = type == TypeA ? AF_INET : AF_INET6;
            // An A record's data must be 4 bytes, an AAAA record's 16.
            if (length != (type == TypeA ? 4 : 16))
                return std::nullopt;
            char text[INET6_ADDRSTRLEN] = {};
            if (!::inet_ntop(family, reader.at(rdata), text, sizeof text))
                return std::nullopt;
            addresses.append({owner, DnsAddressName{QString::fromLatin1(text), {}, ttl}});
        }
    }

    QList<DnsAddressName> named;
    for (auto &[owner, address] : addresses) {
        QByteArray name = owner;
        // With question a.example, CNAME a.example to b.example and an A record for b.example,
        // aliasOf holds b.example to a.example, so the walk reaches a.example, the question, and
        // the address is kept under that name.
        for (int depth = 0; depth < MaxChain && aliasOf.contains(name); ++depth)
            name = aliasOf.value(name);
        // An address for some other name than the question's chain is not
        // what the program asked for.
        if (name != asked || name.isEmpty())
            continue;
        address.name = QString::fromLatin1(name);
        named.append(address);
    }
    return named;
}

// Once no two-byte length can be read, at must equal size, so a single leftover byte fails; 00 03
// and three bytes give one message and end with at at 5.
std::optional<QList<QByteArrayView>> splitDnsStream(const char *data, qsizetype size)
{
    QList<QByteArrayView> messages;
    qsizetype at = 0;
    quint16 length = 0;
    while (readBigEndian(QByteArrayView(data, size), at, length)) {
        // A length running past the data fails the whole stream.
        if (at + 2 + length > size)
            return std::nullopt;
        messages.append(QByteArrayView(data + at + 2, length));
        at += 2 + length;
    }
    if (at != size)
        return std::nullopt;
    return messages;
}

std::optional<QList<DnsAddressName>> parseDnsStream(const char *data, qsizetype size)
{
    const std::optional<QList<QByteArrayView>> messages = splitDnsStream(data, size);
    if (!messages)
        return std::nullopt;
    QList<DnsAddressName> named;
    for (const QByteArrayView message : *messages) {
        std::optional<QList<DnsAddressName>> answer = parseDnsAnswer(message.data(), message.size());
        // One message that does not parse drops every name in the stream.
        if (!answer)
            return std::nullopt;
        named += *answer;
    }
    return named;
}

// No flags are checked, so queries and responses parse alike.
std::optional<DnsQuestion> parseDnsQuestion(const char *data, qsizetype size)
{
    if (size < HeaderBytes)
        return std::nullopt;
    const Reader reader(reinterpret_cast<const unsigned char *>(data), size);
    DnsQuestion question;
    quint16 questions = 0;
    // The id at 0 and question count at 4 are always readable once the size check passed.
    reader.number(0, question.id);
    reader.number(4, questions);
    QByteArray name;
    qsizetype at = HeaderBytes;
    if (questions != 1 || !reader.name(at, name, at) || !reader.number(at, question.type)
        || !reader.number(at + 2, question.klass))
        return std::nullopt;
    question.name = QString::fromLatin1(name);
    return question;
}
