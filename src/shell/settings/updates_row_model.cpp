// SPDX-License-Identifier: MIT
#include "shell/settings/updates_row_model.h"

#include "shell/base/update_checks.h"

// m_isOn is fixed for the row's life, and m_daily starts false whenever updates are off, whatever
// checksDaily would say.
UpdatesRowModel::UpdatesRowModel(UpdateChecks &updates, QObject *parent)
    : QObject(parent)
    , m_updates(updates)
    , m_isOn(updates.isOn())
    , m_daily(m_isOn && updates.checksDaily())
{
}

QString UpdatesRowModel::detail() const
{
    return m_isOn ? QStringLiteral("Checks once a day for a newer version. Your activity never leaves this Mac.")
                  : QStringLiteral("Not set up in this build.");
}

void UpdatesRowModel::checkNow()
{
    // In a build without updates the request is dropped.
    if (m_isOn)
        m_updates.checkNow();
}

void UpdatesRowModel::setDaily(bool on)
{
    // The switch is disabled in a build without updates.
    if (!m_isOn || m_daily == on)
        return;
    m_daily = on;
    m_updates.setChecksDaily(on);
    emit dailyChanged();
}
