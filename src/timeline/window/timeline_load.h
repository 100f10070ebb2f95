// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/store/store.h"
#include "core/text/calendar.h"
#include "timeline/model/timeline_range.h"
#include "timeline/model/timeline_row.h"

// Every row of the range, newest first: the mic-camera rows of the sensor
// events and the network rows of the busy hours. Runs wherever the store
// lives (the reader's thread); the calendar must be this call's own copy.
QList<TimelineRow> loadTimelineRows(Store &store, TimelineRange range, Date now, const Calendar &calendar);

// A load's rows with the texts of each row that never change while the row
// stays as it is, made on the reader's thread so the window only looks them up.
struct LoadedTimeline
{
    QList<TimelineRow> rows;
    // By TimelineRow::id: the start time, and the detail of ended rows.
    QHash<QString, QString> timeTexts;
    QHash<QString, QString> detailTexts;
};

LoadedTimeline loadTimeline(Store &store, TimelineRange range, Date now, const Calendar &calendar);
