// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

// A dbus-daemon of our own, with no services to start on demand, for the
// life of the object. Points DBUS_SESSION_BUS_ADDRESS (or, for a system-like
// bus, DBUS_SYSTEM_BUS_ADDRESS) at it meanwhile.
class PrivateBus
{
public:
    enum class Kind {
        session,
        system,
    };

    explicit PrivateBus(Kind kind = Kind::session);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new connection of its own; each has its own unique name on the bus.
    QDBusConnection connect(const QString &connectionName);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    const char *m_variable;
    QByteArray m_previousAddress;
    QStringList m_connections;
};
