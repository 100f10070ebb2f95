// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>

#include "platform/defaults.h"

// Defaults kept in an INI file, by default ~/.config/Kivimo/Kivimo.conf.
class SettingsDefaults final : public Defaults
{
public:
    SettingsDefaults();
    explicit SettingsDefaults(const QString &iniPath);

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    QString fileName() const { return m_settings.fileName(); }

private:
    // Says once that the settings cannot be saved (an unwritable folder or
    // file); values set stay in memory for the run.
    void checkSaved();

    mutable QSettings m_settings;
    bool m_failureSaid = false;
};
