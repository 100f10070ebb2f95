// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QHash>

#include "platform/notification_center.h"

// User notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus).
class FreedesktopNotifications final : public NotificationCenter
{
    Q_OBJECT

public:
    static constexpr int DefaultCallTimeoutMs = 10'000;

    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      int callTimeoutMs = DefaultCallTimeoutMs, QObject *parent = nullptr);

    void add(const NotificationRequest &request, AddDone done = {}) override;
    void requestAuthorization(AddDone done) override;
    void authorization(AuthorizationDone done) override;

    // Notifications posted and not yet closed, by the server's id.
    qsizetype openNotifications() const { return m_identifiers.size(); }

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    int m_callTimeoutMs;
    // The server's notification id → our request identifier.
    QHash<uint, QString> m_identifiers;
};
