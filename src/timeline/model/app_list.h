// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"

// One app in the Timeline's sidebar.
struct AppListEntry
{
    QString bundleID;
    // The name of the app's first row.
    QString name;
    int rows = 0;

    bool operator==(const AppListEntry &) const = default;
};

// Each app's rows, in the order given; apps by bundle identifier.
QMap<QString, QList<TimelineRow>> groupRowsByApp(const QList<TimelineRow> &rows);

// One entry per app of the grouping, in the grouping's order.
QList<AppListEntry> appList(const QMap<QString, QList<TimelineRow>> &rowsByApp);

// By name as lists order names ("App 2" before "App 10", letter case aside,
// in the calendar's locale); entries with equal names keep their order.
void sortAppListByName(QList<AppListEntry> &entries, const Calendar &calendar);
