// SPDX-License-Identifier: MIT
#include "kit/fonts.h"

#include "kit/font_roles.h"

QFont Fonts::textFont(double size, int weight) const
{
    // Both calls go through the one process-wide FontRoles, so QML and C++ get the same families.
    return FontRoles::process().textFont(size, weight);
}

QFont Fonts::displayFont(double size) const
{
    return FontRoles::process().displayFont(size);
}

QFont Fonts::tracked(QFont font, double tracking) const
{
    // The font is taken by value, so only this copy gets the extra spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}
