// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"

// The whole content of an export of the rows, in their order: a byte-order
// mark, a header line and one line per row, each ending in CR LF. Dates are
// written "yyyy-MM-dd HH:mm:ss" in the calendar's time zone; the calendar's
// locale plays no part, so every export reads the same way.
QString csvText(const QList<TimelineRow> &rows, const Calendar &calendar);

// One value as a CSV field that spreadsheet programs read back as the same
// text: a leading "=", "+", "-", "@", TAB or CR gets an apostrophe in front,
// so no program takes the value for a formula; a comma, double quote or line
// break anywhere puts the field in double quotes, with inner quotes doubled.
QString csvField(const QString &text);
