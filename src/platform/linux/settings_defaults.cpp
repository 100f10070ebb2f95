// SPDX-License-Identifier: MIT
#include "platform/linux/settings_defaults.h"

#include <QStandardPaths>

// Kivimo/Kivimo.conf under the user's configuration folder, always in INI format, whatever the
// platform's default format.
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
    // sync() writes each change to disk at once instead of leaving it in QSettings' cache, so
    // other readers of the file see it without delay.
    m_settings.sync();
}

void SettingsDefaults::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}
