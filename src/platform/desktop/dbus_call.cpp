// SPDX-License-Identifier: MIT
#include "platform/desktop/dbus_call.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>

namespace dbus {

namespace {

QDBusMessage missingBus(const QDBusConnection &bus)
{
    const QDBusError error = bus.lastError();
    return QDBusMessage::createError(
        error.isValid() ? error
                        : QDBusError(QDBusError::Disconnected, QStringLiteral("Not connected to D-Bus server")));
}

void answerLater(QObject *context, Answer answer, QDBusMessage message)
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), message = std::move(message)] { answer(Reply(message)); },
        Qt::QueuedConnection);
}

} // namespace

Reply::Reply(QDBusMessage message)
    : m_message(std::move(message))
{
    // Anything but a reply is an error, and an error without a name would
    // read as no error at all.
    if (m_message.type() != QDBusMessage::ReplyMessage && m_message.type() != QDBusMessage::ErrorMessage)
        m_message = QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("No reply"));
}

QDBusError Reply::error() const
{
    return isError() ? QDBusError(m_message) : QDBusError();
}

QString Reply::errorText() const
{
    if (!isError())
        return QString();
    return m_message.errorMessage().isEmpty() ? m_message.errorName() : m_message.errorMessage();
}

void call(const QDBusConnection &bus, const QDBusMessage &message, QObject *context, Answer answer, int timeoutMs)
{
    // Without a bus Qt may give a call that never reports its end.
    if (!bus.isConnected())
        return answerLater(context, std::move(answer), missingBus(bus));
    const QDBusPendingCall pending = bus.asyncCall(message, timeoutMs);
    // A call that could not be sent is finished at once: answer it from the
    // event loop all the same, as every other answer.
    if (pending.isFinished())
        return answerLater(context, std::move(answer), pending.reply());
    // Parented to the context: when it goes, the answer is dropped unseen.
    auto *watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         answer(Reply(finished->reply()));
                     });
}

QVariant propertyValue(const Reply &reply)
{
    const QVariantList arguments = reply.arguments();
    if (arguments.isEmpty() || arguments.constFirst().userType() != qMetaTypeId<QDBusVariant>())
        return QVariant();
    return qvariant_cast<QDBusVariant>(arguments.constFirst()).variant();
}

QDBusMessage propertyCall(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    return call;
}

} // namespace dbus
