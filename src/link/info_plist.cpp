// SPDX-License-Identifier: MIT
#include "link/info_plist.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include <QDateTime>
#include <QByteArrayView>
#include <QFile>
#include <QList>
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

// libplist 2.2 builds a fresh node for every reference in a binary list, so a
// few hundred bytes that point at the same object twice per level expand to
// billions of nodes; it also aborts on a text or key that holds a NUL byte.
// Before libplist sees a list, check that it is a tree of bounded size and
// depth with no such texts.
class BinaryGuard
{
public:
    explicit BinaryGuard(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    bool safe()
    {
        constexpr qsizetype TrailerBytes = 32;
        constexpr qsizetype HeaderBytes = 8;
        const qsizetype size = m_bytes.size();
        if (size < HeaderBytes + TrailerBytes)
            return false;
        const qsizetype t = size - TrailerBytes;
        m_offsetSize = uchar(m_bytes[t + 6]);
        m_refSize = uchar(m_bytes[t + 7]);
        quint64 count = 0;
        quint64 top = 0;
        quint64 table = 0;
        if (!readUInt(t + 8, 8, count) || !readUInt(t + 16, 8, top) || !readUInt(t + 24, 8, table))
            return false;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || count == 0
            || count > quint64(size) || top >= count || table < quint64(HeaderBytes) || table >= quint64(t)
            || (quint64(t) - table) / m_offsetSize < count)
            return false;
        m_table = qsizetype(table);
        m_count = qsizetype(count);
        m_state.fill(Unseen, m_count);
        m_nodes.fill(0, m_count);
        m_height.fill(0, m_count);
        return visit(qsizetype(top), 0) && m_total <= MaxNodes;
    }

private:
    static constexpr quint64 MaxNodes = 100'000;
    enum State : char { Unseen, Open, Done };

    bool readUInt(qsizetype at, int width, quint64 &value) const
    {
        if (at < 0 || width < 1 || width > 8 || at + width > m_bytes.size())
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | uchar(m_bytes[at + i]);
        return true;
    }

    // The count of a data, text or container object; moves at past it.
    bool readCount(qsizetype &at, uchar low, quint64 &count) const
    {
        if (low != 0xF) {
            count = low;
            return true;
        }
        if (at >= m_bytes.size())
            return false;
        const uchar marker = uchar(m_bytes[at++]);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return false;
        const int width = 1 << (marker & 0x0F);
        if (!readUInt(at, width, count))
            return false;
        at += width;
        return count <= quint64(m_bytes.size());
    }

    bool visit(qsizetype index, int depth)
    {
        if (depth > MaxDepth || m_state[index] == Open)
            return false;
        if (m_state[index] == Done) {
            // Shared objects count once for every place they appear.
            m_total += m_nodes[index];
            return m_total <= MaxNodes && depth + m_height[index] <= MaxDepth;
        }
        m_state[index] = Open;
        quint64 offset = 0;
        if (!readUInt(m_table + index * m_offsetSize, m_offsetSize, offset) || offset >= quint64(m_table))
            return false;
        qsizetype at = qsizetype(offset);
        const uchar marker = uchar(m_bytes[at++]);
        const uchar type = marker >> 4;
        const uchar low = marker & 0x0F;
        const quint64 before = m_total;
        ++m_total;
        int height = 0;
        quint64 count = 0;
        switch (type) {
        case 0x5: // ASCII text
        case 0x6: { // UTF-16 text
            if (!readCount(at, low, count))
                return false;
            const quint64 bytes = type == 0x5 ? count : count * 2;
            if (bytes > quint64(m_table - at))
                return false;
            for (quint64 i = 0; i < bytes; i += (type == 0x5 ? 1 : 2)) {
                const bool zero = type == 0x5 ? m_bytes[at + qsizetype(i)] == 0
                                              : (m_bytes[at + qsizetype(i)] == 0 && m_bytes[at + qsizetype(i) + 1] == 0);
                if (zero)
                    return false;
            }
            break;
        }
        case 0xA: // array
        case 0xC: // set
        case 0xD: { // dictionary: keys, then values
            if (!readCount(at, low, count))
                return false;
            const quint64 refs = type == 0xD ? count * 2 : count;
            if (refs > quint64(m_table - at) / m_refSize)
                return false;
            for (quint64 i = 0; i < refs; ++i) {
                quint64 child = 0;
                if (!readUInt(at + qsizetype(i) * m_refSize, m_refSize, child) || child >= quint64(m_count))
                    return false;
                if (!visit(qsizetype(child), depth + 1))
                    return false;
                height = std::max(height, 1 + m_height[qsizetype(child)]);
            }
            break;
        }
        default: // numbers, dates, data, booleans: no texts, no references
            break;
        }
        m_state[index] = Done;
        m_nodes[index] = m_total - before;
        m_height[index] = height;
        return m_total <= MaxNodes;
    }

    const QByteArray &m_bytes;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qsizetype m_table = 0;
    qsizetype m_count = 0;
    QList<char> m_state;
    QList<quint64> m_nodes;
    QList<int> m_height;
    quint64 m_total = 0;
};

// The XML form has no references, but a NUL byte inside a text or key aborts
// libplist, and very deep nesting makes its parser slow.
bool xmlSafe(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    int depth = 0;
    for (qsizetype i = bytes.indexOf('<'); i >= 0; i = bytes.indexOf('<', i + 1)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(i);
        if (rest.startsWith("<dict>") || rest.startsWith("<array>")) {
            if (++depth > MaxDepth)
                return false;
        } else if (rest.startsWith("</dict>") || rest.startsWith("</array>")) {
            --depth;
        }
    }
    return true;
}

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
    if (!node || depth > MaxDepth)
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
        return QString::fromUtf8(text, qstrnlen(text, size_t(std::min<uint64_t>(length, MaxBytes))));
    }
    case PLIST_DATA: {
        char *raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        CText data(raw);
        if (!data || length > quint64(MaxBytes))
            return QByteArray();
        return QByteArray(data.get(), qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QDateTime::fromMSecsSinceEpoch((qint64(sec) + PlistEpochOffsetSeconds) * 1000 + usec / 1000,
                                              Qt::UTC);
    }
    case PLIST_ARRAY:
        return toList(node, depth);
    case PLIST_DICT:
        return toMap(node, depth);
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
    if (bytes.isEmpty() || bytes.size() > MaxBytes)
        return {};
    const bool binary = plist_is_binary(bytes.constData(), uint32_t(bytes.size()));
    if (binary ? !BinaryGuard(bytes).safe() : !xmlSafe(bytes))
        return {};
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return {};
    return toMap(root.get(), 0);
}

QVariantMap read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read one byte past the limit, so a file that grows while we read it
    // can't sneak past.
    const QByteArray bytes = file.read(MaxBytes + 1);
    return parse(bytes);
}

} // namespace infoplist
