// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "shell/menu/incident_groups.h"

// The away window's cards: one per group, newest group first.
class IncidentGroupList : public QAbstractListModel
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

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setGroups(const QList<IncidentGroup> &groups);
    const QList<IncidentGroup> &groups() const { return m_groups; }

private:
    Calendar m_calendar;
    QList<IncidentGroup> m_groups;
};
