// SPDX-License-Identifier: MIT
#include "platform/desktop/systemd_extension_activation.h"

#include <QFileInfo>

SystemdExtensionActivation::SystemdExtensionActivation(QString daemonPath, const QDBusConnection &bus, QString unit,
                                                       int callTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_daemonPath(std::move(daemonPath))
    , m_bus(bus)
    , m_unit(std::move(unit))
    , m_callTimeoutMs(callTimeoutMs)
{
}

// The extension ID is not used; activation only checks the daemon file and the systemd unit.
void SystemdExtensionActivation::submitActivation(const QString &, Callbacks callbacks)
{
    const QFileInfo daemon(m_daemonPath);
    // The daemon must be a regular file with execute permission; a directory or a non-executable
    // file fails.
    if (!daemon.isFile() || !daemon.isExecutable()) {
        // Answers come later, as the system's would.
        QMetaObject::invokeMethod(
            this, [callbacks, path = m_daemonPath] { callbacks.didFail(QStringLiteral("no daemon at %1").arg(path)); },
            Qt::QueuedConnection);
        return;
    }
    // Success needs the unit loaded; readUnit asks systemd to load it, so a unit systemd can't
    // find fails with its load state in the message.
    systemd::readUnit(
        m_bus, this, m_unit, m_callTimeoutMs,
        [callbacks, unit = m_unit](const std::optional<QString> &error, const systemd::UnitStatus &status) {
            if (error)
                callbacks.didFail(*error);
            else if (!status.isLoaded())
                callbacks.didFail(QStringLiteral("systemd has no unit %1 (%2)").arg(unit, status.loadState));
            else
                callbacks.didFinish();
        });
}
