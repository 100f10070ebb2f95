// SPDX-License-Identifier: MIT
#include "kit/font_roles.h"

#include <utility>

#include <QFontDatabase>

namespace {

QFont systemFont(double sizePoints)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(qMax(1, qRound(sizePoints)));
    return font;
}

QFont familyFont(const QString &family, double sizePoints)
{
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(sizePoints)));
    return font;
}

} // namespace

FontRoles::FontRoles(QSet<QString> installedFamilies)
    : m_families(std::move(installedFamilies))
{
}

QFont FontRoles::textFont(double sizePoints, int weight) const
{
    // TextFamily only when it is in the installed set given at construction, else the system's
    // general font.
    QFont font = m_families.contains(QLatin1String(TextFamily)) ? familyFont(QLatin1String(TextFamily), sizePoints)
                                                                : systemFont(sizePoints);
    // Clamped to 1..1000, the weight range QFont takes: 0 becomes 1, 1200 becomes 1000.
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    return font;
}

QFont FontRoles::displayFont(double sizePoints) const
{
    if (m_families.contains(QLatin1String(DisplayFamily))) {
        // The face is the family's only one; no weight is applied on top.
        return familyFont(QLatin1String(DisplayFamily), sizePoints);
    }
    // Without the display family, the system font at Black weight stands in for its heavy face.
    QFont font = systemFont(sizePoints);
    font.setWeight(QFont::Black);
    return font;
}

const FontRoles &FontRoles::process()
{
    // Built once, on the first call, from the family set taken at that moment.
    static const FontRoles roles(installedFontFamilies());
    return roles;
}

const QSet<QString> &installedFontFamilies()
{
    static const QSet<QString> families = [] {
        const QStringList list = QFontDatabase::families();
        return QSet<QString>(list.begin(), list.end());
    }();
    return families;
}
