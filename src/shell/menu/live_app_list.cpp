// SPDX-License-Identifier: MIT
#include "shell/menu/live_app_list.h"

#include <QStringList>

#include "shell/menu/popover_texts.h"

QVariant LiveAppList::data(const QModelIndex &index, int role) const
{
    // A row outside the model gives no item, so every role then returns an empty QVariant.
    const LiveRowItem *item = itemAt(index);
    if (!item)
        return {};
    const LiveApp &app = item->app;
    switch (role) {
    case BundleIDRole:
        return app.bundleID;
    case NameRole:
        return app.name;
    case DurationTextRole:
        return liveDurationText(app, m_now);
    case SensorsRole: {
        QStringList sensors;
        // The names follow AllSensors order through sensorsInOrder, not the order of the app's own
        // set.
        for (const Sensor sensor : sensorsInOrder(app))
            sensors << rawString(sensor);
        return sensors;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveAppList::roleNames() const
{
    return {
        {BundleIDRole, "bundleID"},
        {NameRole, "name"},
        {DurationTextRole, "durationText"},
        {SensorsRole, "sensors"},
    };
}

void LiveAppList::setApps(const QList<LiveApp> &apps, Date now)
{
    // Rows are rebuilt only when the live list differs. setNow still runs afterwards either way,
    // so the moment and the duration lines stay current.
    if (apps != m_apps) {
        QList<LiveRowItem> items;
        items.reserve(apps.size());
        for (const LiveApp &app : apps)
            items.append(LiveRowItem{app.bundleID, app});
        m_apps = apps;
        // The rows kept keep their delegates.
        setItems(items);
    }
    setNow(now);
}

void LiveAppList::setNow(Date now)
{
    // The old moment is kept so each row's text can be compared before and after. For an app since
    // 100, a move from 150 ("Just started") to 170 ("1 min and counting") changes that row alone.
    const Date before = m_now;
    m_now = now;
    // Only the lines whose words change: a tick a second must not make the
    // view lay out every row again.
    for (int row = 0; row < rowCount(); ++row) {
        const LiveApp &app = items().at(row).app;
        if (liveDurationText(app, before) != liveDurationText(app, now))
            emit dataChanged(index(row), index(row), {DurationTextRole});
    }
}
