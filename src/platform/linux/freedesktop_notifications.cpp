// SPDX-License-Identifier: MIT
#include "platform/linux/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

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
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotifications::whenAnswered(const QDBusPendingCall &call,
                                            std::function<void(const QDBusPendingCall &)> handler)
{
    // A call that could not be sent (no bus) is finished at once, and a
    // watcher would never report it; answer it from the event loop all the same.
    if (call.isFinished()) {
        QMetaObject::invokeMethod(
            this, [call, handler = std::move(handler)] { handler(call); }, Qt::QueuedConnection);
        return;
    }
    // Parented to this centre: when it goes, pending answers are dropped unseen.
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handler = std::move(handler)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                handler(*w);
            });
}

void FreedesktopNotifications::add(const NotificationRequest &request, AddDone done)
{
    QVariantMap hints;
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), DefaultSound);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Kivimo") << uint(0) << QString() << request.title << request.body
         << QStringList{DefaultAction, QString()} << hints << ServerChosenExpiryMs;

    whenAnswered(m_bus.asyncCall(call, m_callTimeoutMs),
                 [this, identifier = request.identifier, done = std::move(done)](const QDBusPendingCall &answer) {
                     const QDBusPendingReply<uint> reply(answer);
                     QString error;
                     if (reply.isError())
                         error = errorText(reply.error());
                     else if (!reply.isValid())
                         error = QStringLiteral("unexpected answer to Notify");
                     else
                         m_identifiers.insert(reply.value(), identifier);
                     if (done)
                         done(error);
                 });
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
    whenAnswered(m_bus.asyncCall(call, m_callTimeoutMs), [done = std::move(done)](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QString, QString, QString, QString> reply(answer);
        if (done)
            done(reply.isValid() ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
    });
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
