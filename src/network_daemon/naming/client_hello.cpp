// SPDX-License-Identifier: MIT
#include "network_daemon/naming/client_hello.h"

#include "platform/big_endian.h"

namespace {

// TLS record type 22 (handshake) and handshake type 1 (ClientHello); 253 is the longest host name
// text allowed.
constexpr quint8 HandshakeRecord = 0x16;
constexpr quint8 ClientHello = 1;
constexpr quint16 ServerNameExtension = 0;
constexpr quint8 HostName = 0;
constexpr qsizetype RandomBytes = 32;
constexpr qsizetype MaxHostBytes = 253;

// Bounds-checked big-endian reads over the bytes [at, end).
struct Cursor
{
    const unsigned char *data;
    qsizetype at;
    qsizetype end;

    bool skip(qsizetype count)
    {
        // A negative count or one past end fails and leaves at unchanged.
        if (count < 0 || end - at < count)
            return false;
        at += count;
        return true;
    }
    bool number(int bytes, quint32 &value)
    {
        quint64 number = 0;
        // The view ends at end, not at the buffer's size, so a field may not run past this
        // cursor's own bounds.
        if (!readBigEndian(QByteArrayView(data, end), at, bytes, number))
            return false;
        value = quint32(number);
        at += bytes;
        return true;
    }
    // A part behind a length of lengthBytes, as a cursor of its own.
    bool part(int lengthBytes, Cursor &inner)
    {
        quint32 length = 0;
        // The inner cursor shares data and covers the part's bytes, and the outer one moves past
        // them; with lengthBytes 2 at 5, the length is read from 5 and 6, inner is [7, 7+length)
        // and at becomes 7+length.
        if (!number(lengthBytes, length) || end - at < qsizetype(length))
            return false;
        inner = Cursor{data, at, at + qsizetype(length)};
        at += qsizetype(length);
        return true;
    }
};

// Accepts only letters, digits, '-', '.' and '_' and lower-cases the letters; text of only digits
// and dots (an IPv4 address), a leading dot or an empty label ("..") gives nothing, while a
// trailing dot is kept.
std::optional<QString> hostName(const unsigned char *name, qsizetype length)
{
    if (length == 0 || length > MaxHostBytes)
        return std::nullopt;
    QString host;
    bool onlyDigitsAndDots = true;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.' && c != '_')
            return std::nullopt;
        onlyDigitsAndDots = onlyDigitsAndDots && (digit || c == '.');
        host += QChar(letter && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (onlyDigitsAndDots || host.startsWith(u'.') || host.contains(QStringLiteral("..")))
        return std::nullopt;
    return host;
}

} // namespace

std::optional<QString> clientHelloServerName(const char *data, qsizetype size)
{
    Cursor record{reinterpret_cast<const unsigned char *>(data), 0, size};
    quint32 type = 0;
    quint32 major = 0;
    Cursor handshake{};
    // Record header: type 22, major version 3, a skipped minor version, then a two-byte length
    // whose bytes must all be in the buffer.
    if (!record.number(1, type) || type != HandshakeRecord || !record.number(1, major) || major != 3 || !record.skip(1)
        || !record.part(2, handshake))
        return std::nullopt;

    quint32 handshakeType = 0;
    Cursor hello{};
    // The handshake's three-byte length must fit inside the record.
    if (!handshake.number(1, handshakeType) || handshakeType != ClientHello || !handshake.part(3, hello))
        return std::nullopt;

    Cursor ignored{};
    Cursor extensions{};
    // Skips the version (2 bytes) and random (32), then the session id, cipher suites and
    // compression methods behind their 1-, 2- and 1-byte lengths, to reach the extensions behind
    // two bytes.
    if (!hello.skip(2 + RandomBytes) || !hello.part(1, ignored) || !hello.part(2, ignored) || !hello.part(1, ignored)
        || !hello.part(2, extensions))
        return std::nullopt;

    while (extensions.at < extensions.end) {
        quint32 extensionType = 0;
        Cursor extension{};
        // Each extension is a two-byte type and a two-byte-length body, so one of another type is
        // passed over whole by part.
        if (!extensions.number(2, extensionType) || !extensions.part(2, extension))
            return std::nullopt;
        if (extensionType != ServerNameExtension)
            continue;
        Cursor names{};
        if (!extension.part(2, names))
            return std::nullopt;
        // In the server name list, the first entry of type host name decides; entries of other
        // types are passed over.
        while (names.at < names.end) {
            quint32 nameType = 0;
            Cursor name{};
            if (!names.number(1, nameType) || !names.part(2, name))
                return std::nullopt;
            if (nameType == HostName)
                return hostName(name.data + name.at, name.end - name.at);
        }
        // A server name extension without a host name entry ends the search, so later extensions
        // are not looked at.
        return std::nullopt;
    }
    return std::nullopt;
}
