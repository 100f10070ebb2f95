// SPDX-License-Identifier: MIT
#include "timeline/panels/variant_list_model.h"

VariantListModel::VariantListModel(QList<QByteArray> roles, QObject *parent)
    : DiffListModel(parent)
    , m_roles(std::move(roles))
{
    // The count property changes only through insertions, removals and resets. Moves and
    // dataChanged leave the row count alone, so they are not connected.
    connect(this, &QAbstractItemModel::rowsInserted, this, &VariantListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &VariantListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &VariantListModel::countChanged);
}

void VariantListModel::setRows(const QList<QVariantList> &rows)
{
    QList<Item> next;
    next.reserve(rows.size());
    // The key is the row's position as text ("0", "1", …), so rows are matched by place. A shorter
    // list drops the rows at its end, and a longer one adds rows there.
    for (qsizetype i = 0; i < rows.size(); ++i)
        next.append({QString::number(i), rows[i]});
    setItems(next);
}

QVariant VariantListModel::data(const QModelIndex &index, int role) const
{
    const Item *item = itemAt(index);
    // Role Qt::UserRole + i reads values[i]. A role below UserRole, or past this row's values,
    // gives an invalid QVariant.
    const int column = role - Qt::UserRole;
    if (!item || column < 0 || column >= item->values.size())
        return {};
    return item->values[column];
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles[i]);
    return names;
}
