// SPDX-License-Identifier: MIT
#include "link/service_name.h"

#include <QFile>
#include <QList>

#include "platform/xml_plist.h"

namespace {

// Where a value lies on the way to the name.
enum class Place { Elsewhere, Top, Extension, Name };

class NameFinder final : public xmlplist::Visitor
{
public:
    void begin(int level, xmlplist::Kind kind, const QString &key) override
    {
        const Place parent = level > 0 ? m_places.value(level - 1, Place::Elsewhere) : Place::Elsewhere;
        Place place = Place::Elsewhere;
        if (level == 0)
            place = Place::Top;
        else if (parent == Place::Top && key == u"NetworkExtension")
            place = Place::Extension;
        else if (parent == Place::Extension && key == u"NEMachServiceName")
            place = Place::Name;
        // A key given again replaces what it held.
        if (place == Place::Extension || place == Place::Name)
            m_name.reset();
        // Only dictionaries lead to the name, and only a text is one.
        const xmlplist::Kind leads = place == Place::Name ? xmlplist::Kind::String : xmlplist::Kind::Dict;
        if (kind != leads)
            place = Place::Elsewhere;
        m_places.resize(level + 1);
        m_places[level] = place;
    }

    void end(int level, xmlplist::Kind, const QString &text) override
    {
        if (m_places.value(level, Place::Elsewhere) == Place::Name)
            m_name = text;
    }

    std::optional<QString> name() const { return m_name; }

private:
    // The place of the value open at each level.
    QList<Place> m_places;
    std::optional<QString> m_name;
};

} // namespace

std::optional<QString> parseMachServiceName(const QByteArray &bytes)
{
    NameFinder finder;
    if (!xmlplist::walk(bytes, &finder))
        return std::nullopt;
    return finder.name();
}

std::optional<QString> machServiceName(const QString &infoPlistPath)
{
    QFile file(infoPlistPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit, so a file that grows while read can't pass.
    return parseMachServiceName(file.read(xmlplist::MaxBytes + 1));
}
