// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QSet>
#include <QString>

// The two typefaces every text is set in, chosen from a set of installed
// families: the custom family when it is there, the system font otherwise.
class FontRoles final
{
public:
    static constexpr char TextFamily[] = "Space Grotesk";
    static constexpr char DisplayFamily[] = "Archivo Black";

    explicit FontRoles(QSet<QString> installedFamilies);

    // The body font at a size in points (one point is one logical pixel) and
    // a weight (QFont::Weight, as QML's Font.Bold).
    QFont textFont(double sizePoints, int weight) const;
    QFont displayFont(double sizePoints) const;

    // The process-wide roles over installedFontFamilies().
    static const FontRoles &process();

private:
    QSet<QString> m_families;
};

// The families the font database lists, taken once on the first call of the
// process and never refreshed: fonts registered later are never picked up.
const QSet<QString> &installedFontFamilies();
