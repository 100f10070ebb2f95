// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_layout.h"

#include "timeline/window/event_row_texts.h"

namespace {

// The gap between the title block and the range picker on a wide header.
constexpr double HeaderSpacing = 14;

} // namespace

double TimelineLayout::nameWidth(double available, double nameWidth, double detailWidth, bool nameFirst)
{
    return nameLineNameWidth(available, nameWidth, detailWidth, nameFirst);
}

bool TimelineLayout::headerFitsWide(double available, double titleWidth, double pickerWidth)
{
    // An exact fit counts: a title of 100 and a picker of 86 fit in 200, since 100 + 14 + 86 =
    // 200.
    return titleWidth + HeaderSpacing + pickerWidth <= available;
}
