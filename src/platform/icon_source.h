// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where an icon comes from, without loading it: an absolute file path, or
// otherwise a name in the desktop's icon theme (as a desktop entry's Icon=
// value). The windows turn it into a picture; the core never draws.
struct IconSource
{
    QString name;

    bool isFile() const { return name.startsWith(u'/'); }
    bool operator==(const IconSource &) const = default;
};
