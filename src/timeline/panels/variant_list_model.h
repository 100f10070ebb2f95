// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "kit/diff_list_model.h"

// One entry of a VariantListModel.
struct VariantListItem
{
    QString key;
    // One value per role, in the order of the role names.
    QVariantList values;

    bool operator==(const VariantListItem &) const = default;
};
Q_DECLARE_TYPEINFO(VariantListItem, Q_RELOCATABLE_TYPE);

// A short list of plain values for QML (sidebar entries, summary figures,
// a panel's stamps, facts and servers), one role per name given at
// construction.
class VariantListModel final : public DiffListModel<VariantListItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window and its panels")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Item = VariantListItem;

    explicit VariantListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    // Rows without a key of their own, known by their place: unchanged rows
    // are left alone, so a clock tick that changes one text does not
    // rebuild the views of the others.
    void setRows(const QList<QVariantList> &rows);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    const QList<QByteArray> m_roles;
};
