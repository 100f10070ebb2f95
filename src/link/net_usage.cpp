// SPDX-License-Identifier: MIT
#include "link/net_usage.h"

#include <cmath>

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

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
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace

size_t qHash(const NetUsage &usage, size_t seed) noexcept
{
    return qHashMulti(seed, usage.path, usage.host, usage.hour, usage.bytesIn, usage.bytesOut);
}

std::optional<QByteArray> encodeUsage(const QList<NetUsage> &usage)
{
    QJsonArray array;
    for (const NetUsage &item : usage) {
        if (!std::isfinite(item.hour))
            return std::nullopt;
        QJsonObject object;
        object.insert(PathKey, item.path);
        object.insert(HostKey, item.host);
        object.insert(HourKey, item.hour - ReferenceDateOffsetSeconds);
        object.insert(BytesInKey, item.bytesIn);
        object.insert(BytesOutKey, item.bytesOut);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<NetUsage>> decodeUsage(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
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
        const QJsonValue hour = object.value(HourKey);
        const std::optional<qint64> bytesIn = integerAt(object, BytesInKey);
        const std::optional<qint64> bytesOut = integerAt(object, BytesOutKey);
        if (!path || !host || !hour.isDouble() || !bytesIn || !bytesOut)
            return std::nullopt;
        usage.append(NetUsage{*path, *host, hour.toDouble() + ReferenceDateOffsetSeconds, *bytesIn, *bytesOut});
    }
    return usage;
}
