// SPDX-License-Identifier: MIT
#include "support/fake_login1.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
} // namespace

// The one session this fake knows; GetSession answers only the id "331" with it.
const QString FakeLogin1::SessionPath = QStringLiteral("/org/freedesktop/login1/session/_331");

FakeLogin1::FakeLogin1(QDBusConnection bus)
    : m_bus(bus)
{
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    // The manager exports slots and its IdleHint and IdleSinceHint properties; the session exports
    // only properties. Because && stops early, a failed step skips the rest and registered() is
    // false.
    m_registered = m_bus.registerObject(ManagerPath, this, exported)
        && m_bus.registerObject(SessionPath, &m_session, QDBusConnection::ExportAllProperties)
        && m_bus.registerService(Service);
}

FakeLogin1::~FakeLogin1()
{
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(SessionPath);
    m_bus.unregisterObject(ManagerPath);
    // The read ends of the inhibition pipes are the only descriptors this object keeps open.
    for (const Inhibition &inhibition : m_inhibitions)
        ::close(inhibition.readEnd);
}

bool FakeLogin1::lastInhibitorHeld() const
{
    // When no lock was ever taken, this counts as not held.
    if (m_inhibitions.isEmpty())
        return false;
    // A zero timeout makes poll only look, without waiting. It returns 0 while no event is pending
    // on the read end, and that counts as held.
    pollfd watch{m_inhibitions.last().readEnd, POLLIN, 0};
    // The read end of the pipe hangs up once every copy of the write end,
    // the one we gave away included, is closed.
    return ::poll(&watch, 1, 0) == 0;
}

void FakeLogin1::setLocked(bool locked)
{
    // The property is updated before the signal is sent, so a Get made after the signal arrives
    // already reads the new value.
    m_session.m_locked = locked;
    QDBusMessage signal = QDBusMessage::createSignal(SessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and an empty list of invalidated
    // names.
    signal << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
           << QStringList{};
    m_bus.send(signal);
}

void FakeLogin1::prepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(ManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // A true start announces going to sleep and a false one announces waking up.
    signal << start;
    m_bus.send(signal);
}

void FakeLogin1::setIdle(bool idle, qulonglong sinceMicroseconds)
{
    // No PropertiesChanged is sent, so a listener sees the new idle values only when it next reads
    // the properties.
    m_idle = idle;
    m_idleSince = sinceMicroseconds;
}

QDBusObjectPath FakeLogin1::GetSession(const QString &id)
{
    if (id == u"331")
        return QDBusObjectPath(SessionPath);
    sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                   QStringLiteral("No session '%1' known").arg(id));
    return {};
}

QDBusObjectPath FakeLogin1::GetSessionByPID(uint)
{
    // Every PID maps to the one session.
    return QDBusObjectPath(SessionPath);
}

QDBusUnixFileDescriptor FakeLogin1::Inhibit(const QString &what, const QString &who, const QString &why,
                                            const QString &mode)
{
    int ends[2];
    // Both ends are close-on-exec, so programs the test starts inherit no copy. An inherited write
    // end would keep the lock looking held. If the pipe fails, an empty descriptor is returned and
    // nothing is recorded.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    m_inhibitions << Inhibition{what, who, why, mode, ends[0]};
    // QDBusUnixFileDescriptor duplicates the descriptor, so closing ends[1] here leaves the
    // caller's copy as the only write end.
    QDBusUnixFileDescriptor given(ends[1]);
    ::close(ends[1]);
    return given;
}
