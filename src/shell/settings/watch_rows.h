// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include "shell/settings/watch_item.h"
#include "shell/settings/watch_row_content.h"
#include "shell/settings/watch_services.h"

class SensorMonitor;

// The watch items as rows, each with its live status and the control that
// fits it. The notification and login statuses are read again when the rows
// appear (refresh), after each action and whenever the app becomes active;
// the network row follows the network watch's state as it changes.
class WatchRows final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")

public:
    enum Role {
        IconRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        ControlRole,
        ControlTitleRole,
        PrimaryRole,
        HintRole,
        SwitchOnRole,
        SwitchEnabledRole,
    };

    // The statuses start as the windows assume before the first refresh:
    // notifications authorized, login item not registered.
    WatchRows(SensorMonitor &monitor, const WatchServices &services, QList<WatchItem> items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<WatchItem> &items() const { return m_items; }
    WatchFacts facts() const;
    WatchRowContent content(int row) const;

    // Reads the notification status (it arrives later) and the login status.
    Q_INVOKABLE void refresh();
    // The button of the row was pressed.
    Q_INVOKABLE void activate(int row);
    // The switch of the row was flipped to on. The switch shows the state
    // that results, never the flip itself.
    Q_INVOKABLE void toggle(int row, bool on);

    void setNetworkWatch(bool on);
    void setStartAtLogin(bool on);
    bool networkIsOn() const;
    void openNetworkSettings();

private:
    void setNotifications(NotificationAuthorization status);
    void setLogin(LoginItemStatus status);
    void itemChanged(WatchItem item);

    WatchServices m_services;
    QList<WatchItem> m_items;
    bool m_admin = true;
    NotificationAuthorization m_notifications = NotificationAuthorization::authorized;
    LoginItemStatus m_login = LoginItemStatus::notRegistered;
};
