// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "kit/diff_list_model.h"
#include "shell/menu/incident_groups.h"

// One card: its group, known by the group's key.
struct IncidentGroupItem
{
    QString key;
    IncidentGroup group;

    bool operator==(const IncidentGroupItem &) const = default;
};
Q_DECLARE_TYPEINFO(IncidentGroupItem, Q_RELOCATABLE_TYPE);

// The away window's cards: one per group, newest group first. A new away
// list changes only the cards whose groups changed.
class IncidentGroupList : public DiffListModel<IncidentGroupItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The away window's view model owns its cards.")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        BundleIDRole,
        NameRole,
        // The sensor's raw string.
        SensorRole,
        MetaLineRole,
        StoryRole,
        KeepAnEyeHintRole,
        LetItSlideHintRole,
    };

    explicit IncidentGroupList(Calendar calendar, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setGroups(const QList<IncidentGroup> &groups);
    const QList<IncidentGroup> &groups() const { return m_groups; }

private:
    Calendar m_calendar;
    QList<IncidentGroup> m_groups;
};
