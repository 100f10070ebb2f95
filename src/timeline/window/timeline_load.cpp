// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_load.h"

#include "core/text/text.h"
#include "timeline/window/event_row_texts.h"

QList<TimelineRow> loadTimelineRows(Store &store, TimelineRange range, Date now, const Calendar &calendar)
{
    // Every query below reads from this one start, so the sensor rows and the network rows cover
    // the same span.
    const Date since = startDate(range, now, calendar);
    QList<TimelineRow> rows = buildSessionRows(store.sensorEvents(since), SessionGapSeconds);
    const QList<NetHour> hours = store.netHoursSince(since);
    rows.append(buildNetRows(hours, store.networkEvents(since), now));
    // Sensor rows and network rows are only appended one after the other, so this sort is what
    // puts them into a single newest-first order.
    sortRowsNewestFirst(rows);
    return rows;
}

LoadedTimeline loadTimeline(Store &store, TimelineRange range, Date now, const Calendar &calendar)
{
    LoadedTimeline loaded;
    loaded.rows = loadTimelineRows(store, range, now, calendar);
    loaded.timeTexts.reserve(loaded.rows.size());
    loaded.detailTexts.reserve(loaded.rows.size());
    for (const TimelineRow &row : std::as_const(loaded.rows)) {
        const QString id = row.id();
        loaded.timeTexts.insert(id, timeText(row.start, false, calendar));
        // Only ended rows get a kept detail. An open row's duration depends on the clock, so its
        // detail is made again at each view.
        if (row.end)
            loaded.detailTexts.insert(id, detailLine(row, now, calendar));
    }
    return loaded;
}
