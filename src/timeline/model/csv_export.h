// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One value as a CSV field that spreadsheet programs read back as the same
// text: a leading "=", "+", "-", "@", TAB or CR gets an apostrophe in front,
// so no program takes the value for a formula; a comma, double quote or line
// break anywhere puts the field in double quotes, with inner quotes doubled.
QString csvField(const QString &text);
