// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A short list of rows of plain values for a panel's repeaters: stamps,
// facts, servers, tiles. Each row holds one value per role, in role order.
class PanelListModel final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The panels make their lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit PanelListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    // Unchanged rows are left alone, so a clock tick that changes one text
    // does not rebuild the views of the others.
    void setRows(const QList<QVariantList> &rows);
    const QList<QVariantList> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QList<QVariantList> m_rows;
};
