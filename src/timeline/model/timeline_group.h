// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include "core/text/calendar.h"
#include "timeline/model/timeline_range.h"
#include "timeline/model/timeline_row.h"

// A titled run of the Timeline list's rows.
struct TimelineGroup
{
    QString title;
    QList<TimelineRow> rows;

    bool operator==(const TimelineGroup &) const = default;
};

// The list under its titles: rows still going first, under "Right now";
// then the day range's "This morning", "This afternoon", "This evening" and
// "Overnight", or the longer ranges' "Today", "Yesterday" and days. Rows come
// newest first; a title starts a new group whenever it changes.
QList<TimelineGroup> buildGroups(const QList<TimelineRow> &rows, TimelineRange range, Date now,
                                 const Calendar &calendar);
