// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_list_model.h"

QVariant TimelineListModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index gives an invalid QVariant, as does any role not listed
    // below.
    const Item *found = itemAt(index);
    if (!found)
        return {};
    const Item &item = *found;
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
    // These names are the properties that QML delegates read. Each must pair with its Role value
    // in the header, or a delegate reads nothing.
    return {
        {RowIdRole, "rowId"},     {GroupRole, "group"},       {TimeRole, "time"},           {BundleIDRole, "bundleID"},
        {NameRole, "name"},       {DetailRole, "detail"},     {NameFirstRole, "nameFirst"}, {SensorsRole, "sensors"},
        {FlaggedRole, "flagged"}, {SelectedRole, "selected"},
    };
}
