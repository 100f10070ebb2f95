// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "core/store/store.h"
#include "core/text/calendar.h"
#include "timeline/model/timeline_range.h"
#include "timeline/model/timeline_row.h"

// Every row of the range, newest first: the mic-camera rows of the sensor
// events and the network rows of the busy hours. Runs wherever the store
// lives (the reader's thread); the calendar must be this call's own copy.
QList<TimelineRow> loadTimelineRows(Store &store, TimelineRange range, Date now, const Calendar &calendar);
