// SPDX-License-Identifier: MIT
#include "core/identity/plist_guard.h"

#include <algorithm>

#include <QList>

#include "platform/big_endian.h"
#include "platform/xml_plist.h"

namespace infoplist {
namespace {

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
        if (!readBigEndian(m_bytes, t + 8, 8, count) || !readBigEndian(m_bytes, t + 16, 8, top)
            || !readBigEndian(m_bytes, t + 24, 8, table))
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
        return visit(qsizetype(top), 0) && m_total <= quint64(MaxNodes);
    }

private:
    enum State : char { Unseen, Open, Done };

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
        if (!readBigEndian(m_bytes, at, width, count))
            return false;
        at += width;
        return count <= quint64(m_bytes.size());
    }

    bool visit(qsizetype index, int depth)
    {
        if (depth > MaxDepthLevels || m_state[index] == Open)
            return false;
        if (m_state[index] == Done) {
            // Shared objects count once for every place they appear.
            m_total += m_nodes[index];
            return m_total <= quint64(MaxNodes) && depth + m_height[index] <= MaxDepthLevels;
        }
        m_state[index] = Open;
        quint64 offset = 0;
        if (!readBigEndian(m_bytes, m_table + index * m_offsetSize, m_offsetSize, offset) || offset >= quint64(m_table))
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
                const bool zero = type == 0x5
                    ? m_bytes[at + qsizetype(i)] == 0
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
                if (!readBigEndian(m_bytes, at + qsizetype(i) * m_refSize, m_refSize, child)
                    || child >= quint64(m_count))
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
        return m_total <= quint64(MaxNodes);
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

} // namespace

bool isBinary(const QByteArray &bytes)
{
    return bytes.startsWith("bplist00");
}

bool binarySafe(const QByteArray &bytes)
{
    return bytes.size() <= MaxBytes && isBinary(bytes) && BinaryGuard(bytes).safe();
}

bool xmlSafe(const QByteArray &bytes)
{
    // libplist's XML reader is a scanner of its own, far more lenient than
    // XML: it takes any text after a tag name as attributes, ends a DOCTYPE
    // at the first '>' and skips quoted text in places XML does not. A list
    // that passes the strict reading is read by libplist as the same tree
    // that reading counted.
    return !isBinary(bytes) && xmlplist::walk(bytes);
}

bool safe(const QByteArray &bytes)
{
    return isBinary(bytes) ? binarySafe(bytes) : xmlSafe(bytes);
}

} // namespace infoplist
