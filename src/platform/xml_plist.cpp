// SPDX-License-Identifier: MIT
#include "platform/xml_plist.h"

#include <optional>

#include <QList>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace xmlplist {
namespace {

// An element as the walk sees it: <plist> and <key> besides the values.
enum class Element { Plist, Key, Value };

struct Open
{
    Element element;
    Kind kind = Kind::Dict;
    qsizetype children = 0;
    bool hasText = false;
    QString text = {};
    // Of a dictionary: the key of the value that comes next.
    QString key = {};
};

struct Name
{
    Element element;
    Kind kind = Kind::Dict;
};

std::optional<Name> nameOf(QStringView name)
{
    if (name == u"plist")
        return Name{Element::Plist};
    if (name == u"key")
        return Name{Element::Key};
    if (name == u"dict")
        return Name{Element::Value, Kind::Dict};
    if (name == u"array")
        return Name{Element::Value, Kind::Array};
    if (name == u"string")
        return Name{Element::Value, Kind::String};
    if (name == u"integer" || name == u"real" || name == u"date" || name == u"data")
        return Name{Element::Value, Kind::OtherText};
    if (name == u"true" || name == u"false")
        return Name{Element::Value, Kind::Flag};
    return std::nullopt;
}

bool holdsText(const Open &open)
{
    return open.element == Element::Key || open.kind == Kind::String || open.kind == Kind::OtherText;
}

bool holdsMarkup(QStringView text)
{
    return text.contains(u'<') || text.contains(u'>') || text.contains(u'[') || text.contains(u']');
}

// Refuses attributes (but the version of <plist>), entities of its own,
// processing instructions and a DOCTYPE that holds markup; elements are the
// vocabulary in its shape: one value in <plist>, keys and values taking
// turns in a dictionary, no empty key.
class Walk
{
public:
    Walk(const QByteArray &bytes, Visitor *visitor)
        : m_xml(bytes)
        , m_visitor(visitor)
    {
        m_xml.setNamespaceProcessing(false);
    }

    bool run()
    {
        while (!m_xml.atEnd()) {
            if (!accept(m_xml.readNext()))
                return false;
        }
        return !m_xml.hasError() && m_done;
    }

private:
    static constexpr int PlistElementLevels = 1;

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
        const std::optional<Name> name = nameOf(m_xml.qualifiedName());
        if (!name || m_done)
            return false;
        // The level of the new value: the top-level one, inside <plist>, is at 0.
        const int level = int(m_open.size()) - PlistElementLevels;
        if (level > MaxDepthLevels)
            return false;
        if (name->element == Element::Plist) {
            if (m_started)
                return false;
            m_started = true;
            const QXmlStreamAttributes attributes = m_xml.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                if (a.qualifiedName() != u"version" || holdsMarkup(a.value()) || a.value().contains(u'/'))
                    return false;
            }
            m_open.append({Element::Plist});
            return true;
        }
        if (m_open.isEmpty() || !m_xml.attributes().isEmpty() || ++m_nodes > MaxNodes)
            return false;
        Open &parent = m_open.last();
        const qsizetype position = parent.children++;
        const bool key = name->element == Element::Key;
        switch (parent.element) {
        case Element::Plist:
            if (position > 0 || key)
                return false;
            break;
        case Element::Key:
            return false;
        case Element::Value:
            // In a dictionary keys and values take turns; texts and flags hold no elements.
            if (parent.kind == Kind::Dict ? (position % 2 == 0) != key : parent.kind != Kind::Array || key)
                return false;
            break;
        }
        if (!key && m_visitor)
            m_visitor->begin(level, name->kind, parent.element == Element::Value ? parent.key : QString());
        m_open.append({name->element, name->kind});
        return true;
    }

    bool endElement()
    {
        if (m_open.isEmpty())
            return false;
        const Open closed = m_open.takeLast();
        if (closed.element == Element::Plist) {
            m_done = closed.children == 1;
            return m_done;
        }
        // libplist refuses <key/>, which the reader can't tell from <key></key>.
        if (closed.element == Element::Key) {
            m_open.last().key = closed.text;
            return closed.hasText;
        }
        if (closed.kind == Kind::Dict && closed.children % 2 != 0)
            return false;
        if (m_visitor)
            m_visitor->end(int(m_open.size()) - PlistElementLevels, closed.kind, closed.text);
        return true;
    }

    bool characters()
    {
        if (m_open.isEmpty() || !holdsText(m_open.last())) {
            // Containers hold only white space between their values; true and false hold nothing.
            const bool flag =
                !m_open.isEmpty() && m_open.last().kind == Kind::Flag && m_open.last().element == Element::Value;
            return !flag && m_xml.isWhitespace() && !m_xml.isCDATA();
        }
        Open &within = m_open.last();
        within.hasText = true;
        if (m_visitor || within.element == Element::Key)
            within.text += m_xml.text();
        return true;
    }

    QXmlStreamReader m_xml;
    Visitor *m_visitor;
    QList<Open> m_open;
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

bool walk(const QByteArray &bytes, Visitor *visitor)
{
    // A NUL inside a text aborts libplist; a byte-order mark it does not skip.
    if (bytes.isEmpty() || bytes.size() > MaxBytes || bytes.contains('\0') || bytes.startsWith("\xEF\xBB\xBF")
        || !validUtf8(bytes))
        return false;
    return Walk(bytes, visitor).run();
}

} // namespace xmlplist
