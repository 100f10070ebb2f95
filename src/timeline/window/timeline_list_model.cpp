// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_list_model.h"

int TimelineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TimelineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items[index.row()];
    switch (role) {
    case RowIdRole:
        return item.key;
    case GroupRole:
        return item.group;
    case TimeRole:
        return item.time;
    case BundleIDRole:
        return item.bundleID;
    case NameRole:
        return item.name;
    case DetailRole:
        return item.detail;
    case NameFirstRole:
        return item.nameFirst;
    case SensorsRole:
        return item.sensors;
    case FlaggedRole:
        return item.flagged;
    case SelectedRole:
        return item.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> TimelineListModel::roleNames() const
{
    return {
        {RowIdRole, "rowId"},
        {GroupRole, "group"},
        {TimeRole, "time"},
        {BundleIDRole, "bundleID"},
        {NameRole, "name"},
        {DetailRole, "detail"},
        {NameFirstRole, "nameFirst"},
        {SensorsRole, "sensors"},
        {FlaggedRole, "flagged"},
        {SelectedRole, "selected"},
    };
}

void TimelineListModel::setItems(const QList<Item> &items)
{
    replaceItems(m_items, items);
}
