// SPDX-License-Identifier: MIT
#include "platform/desktop/settings_defaults.h"

#include <QStandardPaths>

#include "platform/log.h"

SettingsDefaults::SettingsDefaults()
    : m_settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     + QStringLiteral("/Kivimo/Kivimo.conf"),
                 QSettings::IniFormat)
{
}

SettingsDefaults::SettingsDefaults(const QString &iniPath)
    : m_settings(iniPath, QSettings::IniFormat)
{
}

QVariant SettingsDefaults::value(const QString &key) const
{
    return m_settings.value(key);
}

void SettingsDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    // The sync right after each write makes a failed save show up at once in status(), which
    // checkSaved reads; without it the error could surface only at a later flush.
    m_settings.sync();
    checkSaved();
}

void SettingsDefaults::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
    checkSaved();
}

void SettingsDefaults::checkSaved()
{
    // Only the first failure is logged: m_failureSaid is never reset, so later failures stay quiet
    // even after a write that succeeded in between.
    if (m_settings.status() == QSettings::NoError || m_failureSaid)
        return;
    m_failureSaid = true;
    qCWarning(lcApp).noquote()
        << QStringLiteral("Can't save the settings to %1; changes last until the app quits").arg(m_settings.fileName());
}
