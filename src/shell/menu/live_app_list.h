// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/records/records.h"
#include "kit/diff_list_model.h"

// One live row: its app, known by its bundle ID.
struct LiveRowItem
{
    QString key;
    LiveApp app;

    bool operator==(const LiveRowItem &) const = default;
};
Q_DECLARE_TYPEINFO(LiveRowItem, Q_RELOCATABLE_TYPE);

// The popover's live rows: one per live app, earliest start first, with the
// duration line as of the last tick. A new live list changes only the rows
// of the apps that came, went or changed.
class LiveAppList : public DiffListModel<LiveRowItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The popover's view model owns its live rows.")

public:
    enum Role {
        BundleIDRole = Qt::UserRole + 1,
        NameRole,
        DurationTextRole,
        // The sensors' raw strings, mic, camera, network order.
        SensorsRole,
    };

    using DiffListModel::DiffListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the monitor's live list.
    void setApps(const QList<LiveApp> &apps, Date now);
    // A new moment for the duration lines.
    void setNow(Date now);

    const QList<LiveApp> &apps() const { return m_apps; }

private:
    QList<LiveApp> m_apps;
    Date m_now = 0;
};
