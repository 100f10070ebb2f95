// SPDX-License-Identifier: MIT
#include "core/identity/info_plist.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QVariantList>

namespace infoplist {
namespace {

struct PlistFree
{
    void operator()(void *p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree
{
    void operator()(void *p) const { std::free(p); }
};
using CText = std::unique_ptr<char, CFree>;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of plist dates.
constexpr qint64 PlistEpochOffsetSeconds = 978'307'200;

// Declared ahead because toVariant and toMap/toList call each other.
QVariant toVariant(plist_t node, int depth);

QVariantMap toMap(plist_t node, int depth)
{
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it)
        return map;
    for (;;) {
        char *rawKey = nullptr;
        plist_t value = nullptr;
        // The key comes back as an allocated copy, and CText frees it each round, including the
        // round that ends the loop. Entries without a key are skipped.
        plist_dict_next_item(node, it, &rawKey, &value);
        CText key(rawKey);
        if (!value)
            break;
        if (key)
            map.insert(QString::fromUtf8(key.get()), toVariant(value, depth + 1));
    }
    std::free(it);
    return map;
}

QVariantList toList(plist_t node, int depth)
{
    QVariantList list;
    const uint32_t n = plist_array_get_size(node);
    for (uint32_t i = 0; i < n; ++i)
        list << toVariant(plist_array_get_item(node, i), depth + 1);
    return list;
}

QVariant toVariant(plist_t node, int depth)
{
    if (!node || depth > MaxDepthLevels)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return bool(v);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative ones come back
        // as their two's complement.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // For example, a stored -1 comes back as 0xFFFFFFFFFFFFFFFF, and the cast returns it to
        // -1.
        return qint64(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        // The pointer form, because the copying one aborts on a NUL inside.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text)
            return QString();
        // The length is capped at MaxBytes, and qstrnlen ends the text at its first NUL.
        return QString::fromUtf8(text, qstrnlen(text, size_t(std::min<uint64_t>(length, MaxBytes))));
    }
    case PLIST_DATA: {
        char *raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        CText data(raw);
        // Data longer than MaxBytes becomes an empty QByteArray rather than being cut short.
        if (!data || length > quint64(MaxBytes))
            return QByteArray();
        return QByteArray(data.get(), qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Plist dates count from 2001, so sec = 0 gives 2001-01-01 00:00 UTC. Microseconds are
        // truncated to milliseconds.
        return QDateTime::fromMSecsSinceEpoch((qint64(sec) + PlistEpochOffsetSeconds) * 1000 + usec / 1000, Qt::UTC);
    }
    case PLIST_ARRAY:
        return toList(node, depth);
    case PLIST_DICT:
        return toMap(node, depth);
    // These types, and any type not listed, become a null QVariant.
    case PLIST_KEY:
    case PLIST_UID:
    case PLIST_NONE:
        break;
    }
    return {};
}

} // namespace

QVariantMap parse(const QByteArray &bytes)
{
    if (!safe(bytes))
        return {};
    plist_t raw = nullptr;
    // The form the guard checked, not libplist's own guess.
    if (isBinary(bytes))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &raw);
    // The root is owned from here on, so it is freed on both return paths, including when it is
    // not a dictionary.
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return {};
    return toMap(root.get(), 0);
}

QVariantMap read(const QString &path)
{
    // A file that cannot be opened reads as an empty map, the same as a rejected one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read one byte past the limit, so a file that grows while we read it
    // can't sneak past.
    const QByteArray bytes = file.read(MaxBytes + 1);
    return parse(bytes);
}

} // namespace infoplist
