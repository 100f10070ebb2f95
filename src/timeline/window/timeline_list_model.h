// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "kit/diff_list_model.h"

// One row of the Timeline list, as the list shows it.
struct TimelineListItem
{
    // TimelineRow::id.
    QString key;
    QString group;
    QString time;
    QString bundleID;
    QString name;
    QString detail;
    bool nameFirst = true;
    QStringList sensors;
    bool flagged = false;
    bool selected = false;

    bool operator==(const TimelineListItem &) const = default;
};
Q_DECLARE_TYPEINFO(TimelineListItem, Q_RELOCATABLE_TYPE);

// The Timeline list: one entry per visible row, each carrying its group's
// title so the view draws a section label where the title changes.
class TimelineListModel : public DiffListModel<TimelineListItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window")

public:
    enum Role {
        RowIdRole = Qt::UserRole,
        GroupRole,
        TimeRole,
        BundleIDRole,
        NameRole,
        DetailRole,
        NameFirstRole,
        SensorsRole,
        FlaggedRole,
        SelectedRole,
    };

    using Item = TimelineListItem;
    using DiffListModel::DiffListModel;

    // The row of a row identity, or -1: how the list finds its place again.
    Q_INVOKABLE int indexOfRow(const QString &rowId) const { return indexOfKey(rowId); }
    // The identity of the row at index, or "".
    Q_INVOKABLE QString rowAt(int index) const
    {
        return index >= 0 && index < items().size() ? items()[index].key : QString();
    }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
