// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "timeline/window/diff_list_model.h"

// One entry of a VariantListModel.
struct VariantListItem
{
    QString key;
    // One value per role, in the order of the role names.
    QVariantList values;

    bool operator==(const VariantListItem &) const = default;
};
Q_DECLARE_TYPEINFO(VariantListItem, Q_RELOCATABLE_TYPE);

// A short list of plain values for QML (sidebar entries, summary figures),
// one role per name given at construction.
class VariantListModel final : public DiffListModel<VariantListItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window")

public:
    using Item = VariantListItem;

    explicit VariantListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const QList<QByteArray> m_roles;
};
