// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "core/records/records.h"

// The user's rulings as the Settings window lists them, in the store's order.
class RulingList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings model")

public:
    enum Role {
        BundleIDRole = Qt::UserRole + 1,
        NameRole,
        SensorRole,
        TextRole,
        ForgetLabelRole,
        ForgetHintRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Ruling> &rulings() const { return m_rulings; }
    void setRulings(const QList<Ruling> &rulings);

    // "Forget Zoom's camera ruling".
    static QString forgetLabel(const Ruling &ruling);
    static QString forgetHint();

private:
    QList<Ruling> m_rulings;
};
