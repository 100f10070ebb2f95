// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Seconds from 1970-01-01 to 2001-01-01 UTC, the reference date of "hour"
// on the wire.
inline constexpr double ReferenceDateOffsetSeconds = 978307200.0;

// Bytes that one program exchanged with one host in one clock hour.
struct NetUsage
{
    QString path;
    QString host;
    double hour = 0; // start of the clock hour, seconds since 1970
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;

    friend bool operator==(const NetUsage &, const NetUsage &) = default;
};

size_t qHash(const NetUsage &usage, size_t seed = 0) noexcept;

// The JSON array that crosses the socket. No value when an hour is not a
// finite number, which JSON cannot carry.
std::optional<QByteArray> encodeUsage(const QList<NetUsage> &usage);

// The whole array or nothing: a missing key, a value of the wrong type, a
// fractional or out-of-range byte count or trailing garbage rejects it all.
// Extra keys are ignored.
std::optional<QList<NetUsage>> decodeUsage(const QByteArray &json);
