// SPDX-License-Identifier: MIT
#include "shell/menu/incident_group_list.h"

#include "core/text/text.h"

#include "core/text/sentences.h"
#include "shell/menu/incident_card.h"

IncidentGroupList::IncidentGroupList(Calendar calendar, QObject *parent)
    : DiffListModel(parent)
    , m_calendar(std::move(calendar))
{
}

QVariant IncidentGroupList::data(const QModelIndex &index, int role) const
{
    // A row outside the model gives no item, so every role then returns an empty QVariant.
    const IncidentGroupItem *item = itemAt(index);
    if (!item)
        return {};
    const IncidentGroup &group = item->group;
    const EventRecord &last = group.last();
    switch (role) {
    case KeyRole:
        // This is the same key setGroups gives the item, built from the group's newest incident.
        return incidentGroupKey(last);
    case BundleIDRole:
        return last.bundleID;
    case NameRole:
        return shownName(last.name);
    case SensorRole:
        return rawString(last.sensor);
    case MetaLineRole:
        return incidentMetaLine(group, m_calendar);
    case StoryRole:
        return incidentStory(group, m_calendar);
    case KeepAnEyeHintRole:
        // rulingHints is worked out afresh for each of the two hint roles.
        return rulingHints(shownName(last.name), last.sensor).keepAnEye;
    case LetItSlideHintRole:
        return rulingHints(shownName(last.name), last.sensor).letItSlide;
    default:
        return {};
    }
}

QHash<int, QByteArray> IncidentGroupList::roleNames() const
{
    return {
        {KeyRole, "key"},
        {BundleIDRole, "bundleID"},
        {NameRole, "name"},
        {SensorRole, "sensor"},
        {MetaLineRole, "metaLine"},
        {StoryRole, "story"},
        {KeepAnEyeHintRole, "keepAnEyeHint"},
        {LetItSlideHintRole, "letItSlideHint"},
    };
}

void IncidentGroupList::setGroups(const QList<IncidentGroup> &groups)
{
    // An equal list of groups leaves the model and its rows untouched.
    if (groups == m_groups)
        return;
    QList<IncidentGroupItem> items;
    items.reserve(groups.size());
    for (const IncidentGroup &group : groups)
        items.append(IncidentGroupItem{incidentGroupKey(group.last()), group});
    // m_groups is replaced before setItems runs, so groups() already returns the new list during
    // the row changes.
    m_groups = groups;
    setItems(items);
}
