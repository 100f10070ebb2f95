// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "timeline/window/diff_list_model.h"

// A short list of plain values for QML (sidebar entries, summary figures),
// one role per name given at construction.
class VariantListModel final : public DiffListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window")

public:
    struct Item
    {
        QString key;
        // One value per role, in the order of the role names.
        QVariantList values;

        bool operator==(const Item &) const = default;
    };

    explicit VariantListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setItems(const QList<Item> &items);
    const QList<Item> &items() const { return m_items; }

private:
    const QList<QByteArray> m_roles;
    QList<Item> m_items;
};
