// SPDX-License-Identifier: MIT
#include "platform/desktop/login1_session_events.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>

#include "platform/desktop/dbus_call.h"
#include "platform/log.h"

namespace {

// These are the login manager's well-known bus name, object path and interfaces on the system bus,
// and LockedHint is the session property that is read and watched.
const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString LockedHint = QStringLiteral("LockedHint");

} // namespace

Login1SessionEvents::Login1SessionEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QString sessionId,
                                         QObject *parent)
    : SessionEvents(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
{
    // Screen saver signals need only the session bus, so they are set up before the system bus
    // check and keep working when the constructor returns early.
    if (m_session.isConnected()) {
        // Any sender and path: KDE, GNOME and others each have their own.
        for (const QString &interface :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            m_session.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                              SLOT(onScreenSaverActiveChanged(bool)));
    }
    // Without the system bus neither sleep nor the session's lock hint can be followed, so no
    // calls go out at all.
    if (!m_system.isConnected()) {
        tellUnavailable(QStringLiteral("no system bus"));
        return;
    }
    m_system.connect(Login1Service, ManagerPath, ManagerInterface, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    takeInhibitor();
    findSession(sessionId);
}

void Login1SessionEvents::tellUnavailable(const QString &why)
{
    // Only the first reason is logged, so failures of the other calls that follow add no further
    // lines.
    if (m_toldUnavailable)
        return;
    m_toldUnavailable = true;
    qCInfo(lcMonitor, "Lock and sleep events from the login manager unavailable: %s", qUtf8Printable(why));
}

void Login1SessionEvents::takeInhibitor()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(Login1Service, ManagerPath, ManagerInterface, QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode; "delay" holds sleep back only until the returned
    // descriptor is closed or the login manager's own delay limit passes.
    call << QStringLiteral("sleep") << QStringLiteral("Kivimo")
         << QStringLiteral("Closes the microphone and camera uses in progress") << QStringLiteral("delay");
    // Neither start nor a wake ever waits on the bus.
    dbus::call(m_system, call, this, [this](const dbus::Reply &reply) {
        // A failed call carries no arguments, so no lock is held and holdsInhibitor stays false
        // until a wake asks again.
        if (reply.arguments().isEmpty()) {
            tellUnavailable(reply.message().errorMessage());
            return;
        }
        // The lock lasts while this descriptor is held; resetting m_inhibitor gives it up.
        m_inhibitor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    });
}

void Login1SessionEvents::findSession(const QString &sessionId)
{
    QDBusMessage call;
    // An empty id asks for the session that owns this process, by its pid; otherwise the named
    // session is looked up.
    if (sessionId.isEmpty()) {
        call = QDBusMessage::createMethodCall(Login1Service, ManagerPath, ManagerInterface,
                                              QStringLiteral("GetSessionByPID"));
        call << quint32(::getpid());
    } else {
        call =
            QDBusMessage::createMethodCall(Login1Service, ManagerPath, ManagerInterface, QStringLiteral("GetSession"));
        call << sessionId;
    }
    dbus::call(m_system, call, this, [this](const dbus::Reply &reply) {
        const QVariantList arguments = reply.arguments();
        // An error reply, or a first argument that is no object path, ends lock following here;
        // sleep handling goes on without it.
        if (arguments.isEmpty() || !arguments.constFirst().canConvert<QDBusObjectPath>()) {
            tellUnavailable(reply.message().errorMessage());
            return;
        }
        followSession(qvariant_cast<QDBusObjectPath>(arguments.constFirst()).path());
    });
}

void Login1SessionEvents::followSession(const QString &path)
{
    // The path is kept because readLockedHint needs it again whenever the property is only
    // invalidated.
    m_sessionPath = path;
    m_system.connect(Login1Service, path, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readLockedHint();
}

void Login1SessionEvents::readLockedHint()
{
    const QDBusMessage call = dbus::propertyCall(Login1Service, m_sessionPath, SessionInterface, LockedHint);
    dbus::call(m_system, call, this, [this](const dbus::Reply &reply) {
        const QVariant value = dbus::propertyValue(reply);
        if (value.typeId() == QMetaType::Bool)
            applyLockedHint(value.toBool());
    });
}

void Login1SessionEvents::applyLockedHint(bool locked)
{
    // Receivers ignore repeats, and a session found locked at start is locked.
    if (locked)
        emit this->locked();
    else
        emit unlocked();
}

void Login1SessionEvents::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                     const QStringList &invalidated)
{
    // PropertiesChanged on this path can be about other interfaces; only the login session's own
    // counts.
    if (interface != SessionInterface)
        return;
    // A changed value is applied as it comes. A property listed only as invalidated has no value,
    // so it is read again with a call.
    const auto value = changed.constFind(LockedHint);
    if (value != changed.cend() && value->typeId() == QMetaType::Bool)
        applyLockedHint(value->toBool());
    else if (invalidated.contains(LockedHint))
        readLockedHint();
}

void Login1SessionEvents::onPrepareForSleep(bool start)
{
    if (start) {
        // Every receiver has finished when emit returns; only then may the
        // machine sleep.
        emit willSleep();
        // Dropping this object's copy of the descriptor releases the delay lock.
        m_inhibitor = QDBusUnixFileDescriptor();
    } else {
        emit didWake();
        // A fresh lock is asked for the next sleep. One still valid is kept, so no second lock is
        // taken.
        if (!m_inhibitor.isValid())
            takeInhibitor();
    }
}

void Login1SessionEvents::onScreenSaverActiveChanged(bool active)
{
    // Screen saver activity from any desktop counts as a lock, and it may repeat what LockedHint
    // already said.
    if (active)
        emit locked();
    else
        emit unlocked();
}
