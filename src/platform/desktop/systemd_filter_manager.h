// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include "platform/filter_manager.h"
#include "platform/desktop/systemd_unit.h"

// The network filter as the daemon's systemd unit: enabled while the unit is
// enabled and active, configured once the unit is installed. Saving enabled
// enables and starts it, saving disabled stops and disables it; polkit asks
// the user. Without systemd every load and save fails with the bus's error.
class SystemdFilterManager final : public FilterManager
{
    Q_OBJECT

public:
    explicit SystemdFilterManager(const QDBusConnection &bus = QDBusConnection::systemBus(),
                                  QString unit = QString::fromLatin1(systemd::NetworkUnit),
                                  int callTimeoutMs = systemd::DefaultCallTimeoutMs, QObject *parent = nullptr);

    void loadFromPreferences(Completion completion) override;
    void saveToPreferences(Completion completion) override;
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool hasProviderConfiguration() const override { return m_configured; }
    // The unit file is the configuration; it comes with the install, so
    // nothing more is made here.
    void setProviderConfiguration(const QString &localizedDescription) override;

private slots:
    void onUnitFilesChanged();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watchUnit(const QString &path);
    void callInSequence(QStringList methods, Completion completion);

    QDBusConnection m_bus;
    const QString m_unit;
    const int m_callTimeoutMs;
    bool m_enabled = false;
    bool m_configured = false;
    QString m_watchedPath;
};
