// SPDX-License-Identifier: MIT
#include "timeline/model/app_list.h"

#include <algorithm>

#include "timeline/model/name_order.h"

// QMap orders the groups by bundle ID, and each group keeps its rows in input order.
QMap<QString, QList<TimelineRow>> groupRowsByApp(const QList<TimelineRow> &rows)
{
    QMap<QString, QList<TimelineRow>> groups;
    for (const TimelineRow &row : rows)
        groups[row.bundleID].append(row);
    return groups;
}

QList<AppListEntry> appList(const QMap<QString, QList<TimelineRow>> &rowsByApp)
{
    QList<AppListEntry> entries;
    entries.reserve(rowsByApp.size());
    for (auto it = rowsByApp.cbegin(); it != rowsByApp.cend(); ++it) {
        // Empty groups are skipped; the name comes from the group's first row.
        if (it->isEmpty())
            continue;
        entries.append({it.key(), it->first().name, int(it->size())});
    }
    return entries;
}

void sortAppListByName(QList<AppListEntry> &entries, const Calendar &calendar)
{
    const NameOrder order(calendar);
    // stable_sort keeps entries with equal names in their prior order, which is bundle-ID order
    // when the list comes from appList.
    std::stable_sort(entries.begin(), entries.end(), [&order](const AppListEntry &a, const AppListEntry &b) {
        return order.compare(a.name, b.name) < 0;
    });
}
