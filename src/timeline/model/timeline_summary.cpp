// SPDX-License-Identifier: MIT
#include "timeline/model/timeline_summary.h"

#include <algorithm>

#include <QHash>

#include "timeline/model/name_order.h"
#include "timeline/model/saturated.h"

// Makes one pass over the rows, filling the totals and one AppActivity per app, then ranks the
// apps and keeps the first MaxTopApps.
TimelineSummary TimelineSummary::build(const QList<TimelineRow> &rows, Date now, const Calendar &calendar)
{
    TimelineSummary summary;
    // Apps in the order of their first row, which decides between apps that
    // tie on every key.
    QList<AppActivity> activities;
    QHash<QString, qsizetype> activityOf;

    for (const TimelineRow &row : rows) {
        // Each sensor counts once per row, so a row with mic and camera adds 1 to both counts.
        for (Sensor sensor : row.sensors)
            ++summary.counts[sensor];
        for (const EventRecord &event : row.sessions) {
            // Here each event adds its own span, so events at 0–10 s and 12–20 s give 18 seconds;
            // the row's activity below takes its whole 20-second span.
            if (event.sensor != Sensor::network)
                summary.seconds[event.sensor] += event.end.value_or(now) - event.start;
        }
        if (row.flagged) {
            ++summary.busted;
            if (!summary.bustedNames.contains(row.name))
                summary.bustedNames.append(row.name);
        }
        // The clamp keeps the index within 0 to 23 whatever hour the calendar returns.
        HourCount &hour = summary.byHour[size_t(std::clamp(calendar.hour(row.start), 0, HoursPerDay - 1))];
        ++hour.rows;
        hour.flagged = hour.flagged || row.flagged;

        auto it = activityOf.constFind(row.bundleID);
        if (it == activityOf.cend()) {
            // A new app's index is its position in activities, so before sorting they stand in
            // first-row order and the name kept is the first row's.
            it = activityOf.insert(row.bundleID, activities.size());
            activities.append({row.bundleID, row.name, 0, 0, 0});
        }
        AppActivity &activity = activities[*it];
        ++activity.rows;
        if (row.net) {
            const qint64 bytes = saturatedSum(row.net->bytesIn, row.net->bytesOut);
            activity.bytes = saturatedSum(activity.bytes, bytes);
            summary.netBytes = saturatedSum(summary.netBytes, bytes);
        } else {
            activity.seconds += row.end.value_or(now) - row.start;
        }
    }

    // Counted before the list is cut down to the top apps.
    summary.apps = int(activities.size());
    const NameOrder order(calendar);
    // stable_sort keeps first-row order for apps that tie on every key, names included.
    std::stable_sort(activities.begin(), activities.end(), [&order](const AppActivity &a, const AppActivity &b) {
        if (a.rows != b.rows)
            return a.rows > b.rows;
        if (a.seconds != b.seconds)
            return a.seconds > b.seconds;
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return order.compare(a.name, b.name) < 0;
    });
    // With fewer apps than MaxTopApps all are kept; no rows give an empty list.
    summary.top = activities.first(std::min<qsizetype>(activities.size(), MaxTopApps));
    return summary;
}
