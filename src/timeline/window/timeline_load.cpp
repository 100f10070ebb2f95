// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_load.h"

QList<TimelineRow> loadTimelineRows(Store &store, TimelineRange range, Date now, const Calendar &calendar)
{
    const Date since = startDate(range, now, calendar);
    QList<TimelineRow> rows = buildSessionRows(store.sensorEvents(since), SessionGapSeconds);
    const QList<NetHour> hours = store.netHoursSince(since);
    rows.append(buildNetRows(hours, store.networkEvents(since), now));
    sortRowsNewestFirst(rows);
    return rows;
}
