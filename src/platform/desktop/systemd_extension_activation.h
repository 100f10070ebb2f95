// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "platform/extension_activation.h"
#include "platform/desktop/systemd_unit.h"

// Activating the network extension: its daemon must be installed where the
// app expects it, and systemd must know its unit. Nothing asks the user
// here; polkit does when the filter is turned on.
class SystemdExtensionActivation final : public QObject, public ExtensionActivation
{
    Q_OBJECT

public:
    SystemdExtensionActivation(QString daemonPath, const QDBusConnection &bus = QDBusConnection::systemBus(),
                               QString unit = QString::fromLatin1(systemd::NetworkUnit),
                               int callTimeoutMs = systemd::DefaultCallTimeoutMs, QObject *parent = nullptr);

    void submitActivation(const QString &extensionID, Callbacks callbacks) override;

private:
    const QString m_daemonPath;
    QDBusConnection m_bus;
    const QString m_unit;
    const int m_callTimeoutMs;
};
