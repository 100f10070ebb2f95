// SPDX-License-Identifier: MIT
#include "link/net_usage.h"

#include <cmath>

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

namespace {

const QString PathKey = QStringLiteral("path");
const QString HostKey = QStringLiteral("host");
const QString HourKey = QStringLiteral("hour");
const QString BytesInKey = QStringLiteral("bytesIn");
const QString BytesOutKey = QStringLiteral("bytesOut");

std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// QJsonValue keeps integers that fit 64 bits exactly; anything else (a
// fraction, a number beyond the range) has no single integer value, so two
// different fallbacks disagree.
std::optional<qint64> integerAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    // Defaults 0 and 1 agree only when the number converted exactly: 7 gives 7 both times, while
    // 2.5 gives 0 and 1 and is refused.
    if (a != b)
        return std::nullopt;
    return a;
}

void appendJsonString(QByteArray &json, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    json.append('"');
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        // Only quote, backslash and control bytes are escaped; bytes from 0x80 up, parts of UTF-8
        // sequences, are copied raw as JSON permits.
        if (c == '"' || c == '\\') {
            json.append('\\').append(c);
        } else if (byte < 0x20) {
            json.append("\\u00").append(hex[byte >> 4]).append(hex[byte & 0xf]);
        } else {
            json.append(c);
        }
    }
    json.append('"');
}

// Whole numbers as integers, others in their shortest exact form.
void appendJsonNumber(QByteArray &json, double value)
{
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    // Below 2^53 a whole double converts to qint64 exactly, so 3600.0 is written as 3600; 0.5 or
    // larger magnitudes take the 'g' form.
    if (std::trunc(value) == value && std::abs(value) < exactIntegerLimit)
        json.append(QByteArray::number(qint64(value)));
    else
        json.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace

size_t qHash(const NetUsage &usage, size_t seed) noexcept
{
    // Hashes all five fields, the same ones the defaulted operator== compares, so equal usages
    // always hash equal.
    return qHashMulti(seed, usage.path, usage.host, usage.hour, usage.bytesIn, usage.bytesOut);
}

std::optional<QByteArray> encodeUsage(const QList<NetUsage> &usage)
{
    // Written by hand: QJsonObject costs some microseconds per element, and
    // a drain may hold a hundred thousand.
    QByteArray json;
    // Reserves about 96 bytes per element, only a size hint; longer paths or hosts just make the
    // array grow.
    json.reserve(2 + usage.size() * 96);
    json.append('[');
    for (const NetUsage &item : usage) {
        // One non-finite hour discards the whole batch, since the partly built array is never
        // returned.
        if (!std::isfinite(item.hour))
            return std::nullopt;
        // Anything past the opening '[' means an element was written, so every element except the
        // first is preceded by a comma.
        if (json.size() > 1)
            json.append(',');
        json.append("{\"path\":");
        appendJsonString(json, item.path);
        json.append(",\"host\":");
        appendJsonString(json, item.host);
        json.append(",\"hour\":");
        // Hour is sent relative to the 2001 reference that decodeUsage adds back, e.g. 978310800
        // goes out as 3600.
        appendJsonNumber(json, item.hour - ReferenceDateOffsetSeconds);
        json.append(",\"bytesIn\":");
        json.append(QByteArray::number(item.bytesIn));
        json.append(",\"bytesOut\":");
        json.append(QByteArray::number(item.bytesOut));
        json.append('}');
    }
    json.append(']');
    return json;
}

std::optional<QList<NetUsage>> decodeUsage(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // fromJson reports an error for trailing bytes after the array, so such input fails here.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;

    QList<NetUsage> usage;
    const QJsonArray array = document.array();
    usage.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const std::optional<QString> path = stringAt(object, PathKey);
        const std::optional<QString> host = stringAt(object, HostKey);
        // Hour may be fractional, unlike the byte counts read through integerAt.
        const QJsonValue hour = object.value(HourKey);
        const std::optional<qint64> bytesIn = integerAt(object, BytesInKey);
        const std::optional<qint64> bytesOut = integerAt(object, BytesOutKey);
        if (!path || !host || !hour.isDouble() || !bytesIn || !bytesOut)
            return std::nullopt;
        // Elements keep their array order, and the offset restores seconds since 1970.
        usage.append(NetUsage{*path, *host, hour.toDouble() + ReferenceDateOffsetSeconds, *bytesIn, *bytesOut});
    }
    return usage;
}
