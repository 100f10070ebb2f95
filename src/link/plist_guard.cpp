// SPDX-License-Identifier: MIT
#include "link/plist_guard.h"

#include <algorithm>
#include <optional>

#include <QList>
#include <QStringDecoder>
#include <QXmlStreamReader>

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
        return visit(qsizetype(top), 0) && m_total <= quint64(MaxNodes);
    }

private:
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
        if (depth > MaxDepthLevels || m_state[index] == Open)
            return false;
        if (m_state[index] == Done) {
            // Shared objects count once for every place they appear.
            m_total += m_nodes[index];
            return m_total <= quint64(MaxNodes) && depth + m_height[index] <= MaxDepthLevels;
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

// libplist's XML reader is a scanner of its own, far more lenient than XML:
// it takes any text after a tag name as attributes, ends a DOCTYPE at the
// first '>' and skips quoted text in places XML does not. The guard therefore
// accepts only what both read alike: well-formed UTF-8 XML without
// attributes (but the version of <plist>), entities of its own, processing
// instructions or a DOCTYPE that holds markup, whose elements are the
// property-list vocabulary in its own shape. A list that passes is read by
// libplist as the same tree the guard counted.
class XmlGuard
{
public:
    explicit XmlGuard(const QByteArray &bytes)
        : m_xml(bytes)
    {
        m_xml.setNamespaceProcessing(false);
    }

    bool safe()
    {
        while (!m_xml.atEnd()) {
            if (!accept(m_xml.readNext()))
                return false;
        }
        return !m_xml.hasError() && m_done;
    }

private:
    enum class Kind { Plist, Dict, Array, Key, Text, Flag };
    struct Element
    {
        Kind kind;
        qsizetype children = 0;
        bool text = false;
    };

    static constexpr int PlistElementLevels = 1;

    static std::optional<Kind> kindOf(QStringView name)
    {
        if (name == u"plist")
            return Kind::Plist;
        if (name == u"dict")
            return Kind::Dict;
        if (name == u"array")
            return Kind::Array;
        if (name == u"key")
            return Kind::Key;
        if (name == u"string" || name == u"integer" || name == u"real" || name == u"date" || name == u"data")
            return Kind::Text;
        if (name == u"true" || name == u"false")
            return Kind::Flag;
        return std::nullopt;
    }

    static bool holdsMarkup(QStringView text)
    {
        return text.contains(u'<') || text.contains(u'>') || text.contains(u'[') || text.contains(u']');
    }

    bool accept(QXmlStreamReader::TokenType token)
    {
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QStringView encoding = m_xml.documentEncoding();
            return encoding.isEmpty() || encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0;
        }
        case QXmlStreamReader::DTD: {
            // The text is the whole declaration, "<!DOCTYPE" to ">", after
            // the white space before it.
            constexpr QStringView Start = u"<!DOCTYPE";
            const QStringView text = m_xml.text().trimmed();
            return !m_started && text.startsWith(Start) && text.endsWith(u'>')
                   && !holdsMarkup(text.sliced(Start.size(), text.size() - Start.size() - 1));
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::EndDocument:
            return true;
        case QXmlStreamReader::StartElement:
            return startElement();
        case QXmlStreamReader::EndElement:
            return endElement();
        case QXmlStreamReader::Characters:
            return characters();
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        }
        return false;
    }

    bool startElement()
    {
        const std::optional<Kind> kind = kindOf(m_xml.qualifiedName());
        if (!kind || m_done)
            return false;
        // The depth of the new value: the top-level one, inside <plist>, is at 0.
        if (m_open.size() - PlistElementLevels > MaxDepthLevels)
            return false;
        if (*kind == Kind::Plist) {
            if (m_started)
                return false;
            m_started = true;
            const QXmlStreamAttributes attributes = m_xml.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                if (a.qualifiedName() != u"version" || holdsMarkup(a.value()) || a.value().contains(u'/'))
                    return false;
            }
            m_open.append({Kind::Plist});
            return true;
        }
        if (m_open.isEmpty() || !m_xml.attributes().isEmpty() || ++m_nodes > MaxNodes)
            return false;
        Element &parent = m_open.last();
        const qsizetype position = parent.children++;
        switch (parent.kind) {
        case Kind::Plist:
            if (position > 0 || *kind == Kind::Key)
                return false;
            break;
        case Kind::Dict:
            // Keys and values take turns.
            if ((position % 2 == 0) != (*kind == Kind::Key))
                return false;
            break;
        case Kind::Array:
            if (*kind == Kind::Key)
                return false;
            break;
        case Kind::Key:
        case Kind::Text:
        case Kind::Flag:
            return false;
        }
        m_open.append({*kind});
        return true;
    }

    bool endElement()
    {
        if (m_open.isEmpty())
            return false;
        const Element closed = m_open.takeLast();
        if (closed.kind == Kind::Plist) {
            m_done = closed.children == 1;
            return m_done;
        }
        // libplist refuses <key/>, which the reader can't tell from <key></key>.
        if (closed.kind == Kind::Key)
            return closed.text;
        return closed.kind != Kind::Dict || closed.children % 2 == 0;
    }

    bool characters()
    {
        const Kind within = m_open.isEmpty() ? Kind::Plist : m_open.last().kind;
        if (within == Kind::Key || within == Kind::Text) {
            m_open.last().text = true;
            return true;
        }
        // Containers hold only white space between their values; true and false hold nothing.
        return within != Kind::Flag && m_xml.isWhitespace() && !m_xml.isCDATA();
    }

    QXmlStreamReader m_xml;
    QList<Element> m_open;
    qint64 m_nodes = 0;
    bool m_started = false;
    bool m_done = false;
};

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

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
    // A NUL inside a text aborts libplist; a byte-order mark it does not skip.
    if (bytes.isEmpty() || bytes.size() > MaxBytes || isBinary(bytes) || bytes.contains('\0')
        || bytes.startsWith("\xEF\xBB\xBF") || !validUtf8(bytes))
        return false;
    return XmlGuard(bytes).safe();
}

bool safe(const QByteArray &bytes)
{
    return isBinary(bytes) ? binarySafe(bytes) : xmlSafe(bytes);
}

} // namespace infoplist
