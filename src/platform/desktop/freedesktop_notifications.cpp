// SPDX-License-Identifier: MIT
#include "platform/desktop/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include "platform/desktop/dbus_call.h"

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
// The freedesktop sound theme's name for the usual "something arrived" sound.
const QString DefaultSound = QStringLiteral("message-new-instant");
// Lets the server pick how long a notification stays.
constexpr int ServerChosenExpiryMs = -1;

QString errorText(const QDBusError &error)
{
    return error.message().isEmpty() ? error.name() : error.name() + QStringLiteral(": ") + error.message();
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus, int callTimeoutMs, QObject *parent)
    : NotificationCenter(parent)
    , m_bus(bus)
    , m_callTimeoutMs(callTimeoutMs)
{
    // Naming the service makes the bus deliver only signals sent by the
    // current owner of the name, so no other client can fake a click.
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotifications::add(const NotificationRequest &request, AddDone done)
{
    QVariantMap hints;
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), DefaultSound);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Kivimo") << uint(0) << QString() << request.title << request.body
         << QStringList{DefaultAction, QString()} << hints << ServerChosenExpiryMs;

    dbus::call(
        m_bus, call, this,
        [this, identifier = request.identifier, done = std::move(done)](const dbus::Reply &answer) {
            const QDBusReply<uint> reply(answer.message());
            QString error;
            if (!reply.isValid())
                error =
                    reply.error().isValid() ? errorText(reply.error()) : QStringLiteral("unexpected answer to Notify");
            else
                m_identifiers.insert(reply.value(), identifier);
            if (done)
                done(error);
        },
        m_callTimeoutMs);
}

void FreedesktopNotifications::requestAuthorization(AddDone done)
{
    // There is nothing to ask for on this desktop: a server that is there
    // shows notifications. Only a missing session bus is an error.
    if (!m_bus.isConnected()) {
        const QString error = errorText(m_bus.lastError());
        if (done)
            done(error.isEmpty() ? QStringLiteral("no session bus") : error);
        return;
    }
    if (done)
        done(QString());
}

void FreedesktopNotifications::authorization(AuthorizationDone done)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetServerInformation"));
    dbus::call(
        m_bus, call, this,
        [done = std::move(done)](const dbus::Reply &reply) {
            // name, vendor, version and protocol version
            const bool answered = !reply.isError() && reply.message().signature() == u"ssss";
            if (done)
                done(answered ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
        },
        m_callTimeoutMs);
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != DefaultAction)
        return;
    const auto it = m_identifiers.constFind(id);
    // An id we did not get back from Notify belongs to another program.
    if (it == m_identifiers.cend())
        return;
    emit clicked(*it);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint)
{
    m_identifiers.remove(id);
}
