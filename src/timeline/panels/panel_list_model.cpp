// SPDX-License-Identifier: MIT
#include "timeline/panels/panel_list_model.h"

PanelListModel::PanelListModel(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
}

void PanelListModel::setRows(const QList<QVariantList> &rows)
{
    // An identical list emits nothing at all.
    if (rows == m_rows)
        return;
    // A change in length resets the whole model and notifies count, while an equal length updates
    // only the differing rows, one dataChanged each, so views keep the delegates of unchanged
    // rows.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int PanelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : count();
}

QVariant PanelListModel::data(const QModelIndex &index, int role) const
{
    // Roles map to columns by offset from Qt::UserRole, mirroring roleNames: role UserRole + 1
    // reads the second value of a row, and a row shorter than that yields an invalid QVariant.
    const int column = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows[index.row()].value(column);
}

QHash<int, QByteArray> PanelListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_roles[i]);
    return names;
}
