// SPDX-License-Identifier: MIT
#include "timeline/panels/panel_actions.h"

#include <algorithm>

std::optional<TimelineRow> rowHolding(const QList<TimelineRow> &rows, const EventRecord &event)
{
    for (const TimelineRow &row : rows) {
        if (row.bundleID != event.bundleID)
            continue;
        // Within rows of the event's app, a row matches when any of its sessions has the same
        // sensor and start; rows are tried in list order and the first match wins.
        const bool holds = std::any_of(row.sessions.cbegin(), row.sessions.cend(), [&event](const EventRecord &e) {
            return e.sensor == event.sensor && e.start == event.start;
        });
        if (holds)
            return row;
    }
    return std::nullopt;
}
