// SPDX-License-Identifier: MIT
#include "timeline/window/variant_list_model.h"

VariantListModel::VariantListModel(QList<QByteArray> roles, QObject *parent)
    : DiffListModel(parent)
    , m_roles(std::move(roles))
{
}

int VariantListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so any valid parent has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant VariantListModel::data(const QModelIndex &index, int role) const
{
    // Roles run from Qt::UserRole in the order of the names given at construction: with roles
    // {"bundleID", "name", "count"}, Qt::UserRole + 1 reads values[1], the name.
    const int column = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= m_items.size() || column < 0)
        return {};
    const QVariantList &values = m_items[index.row()].values;
    // An item with fewer values than roles answers an empty QVariant for the missing ones.
    return column < values.size() ? values[column] : QVariant();
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles[i]);
    return names;
}

void VariantListModel::setItems(const QList<Item> &items)
{
    replaceItems(m_items, items);
}
