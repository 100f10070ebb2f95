// SPDX-License-Identifier: MIT
#include "shell/menu/live_app_list.h"

#include <QStringList>

#include "shell/menu/popover_texts.h"

int LiveAppList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant LiveAppList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LiveApp &app = m_apps.at(index.row());
    switch (role) {
    case BundleIDRole:
        return app.bundleID;
    case NameRole:
        return app.name;
    case DurationTextRole:
        return liveDurationText(app, m_now);
    case SensorsRole: {
        QStringList sensors;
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
    m_now = now;
    if (apps == m_apps) {
        setNow(now);
        return;
    }
    // A handful of rows: a reset costs nothing worth saving.
    beginResetModel();
    m_apps = apps;
    endResetModel();
}

void LiveAppList::setNow(Date now)
{
    m_now = now;
    if (!m_apps.isEmpty())
        emit dataChanged(index(0), index(int(m_apps.size()) - 1), {DurationTextRole});
}
