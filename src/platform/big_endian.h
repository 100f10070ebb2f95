// SPDX-License-Identifier: MIT
#pragma once

#include <type_traits>

#include <QByteArrayView>
#include <QtGlobal>

// Bounds-checked big-endian numbers, for the parsers of bytes from outside
// (DNS answers, TLS hellos, binary property lists): they take every number
// through here and do no offset arithmetic of their own against the end.

// The unsigned number in the width bytes (1 to 8) at offset at of bytes;
// false, and value untouched, when any of them lies outside bytes.
inline bool readBigEndian(QByteArrayView bytes, qsizetype at, int width, quint64 &value)
{
    if (at < 0 || width < 1 || width > 8 || at > bytes.size() - width)
        return false;
    quint64 number = 0;
    for (int i = 0; i < width; ++i)
        number = number << 8 | quint8(bytes[at + i]);
    value = number;
    return true;
}

// The same for a number as wide as Number.
template<typename Number>
bool readBigEndian(QByteArrayView bytes, qsizetype at, Number &value)
{
    static_assert(std::is_unsigned_v<Number> && sizeof(Number) <= 8);
    quint64 number = 0;
    if (!readBigEndian(bytes, at, int(sizeof(Number)), number))
        return false;
    value = Number(number);
    return true;
}
