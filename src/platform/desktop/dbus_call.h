// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariant>

class QObject;

namespace dbus {

// Qt's own default: 25 seconds.
inline constexpr int DefaultTimeoutMs = -1;

// What became of one method call: the reply, or one error that stands for
// every way a call fails (no bus, no answer in time, an error answer).
class Reply
{
public:
    explicit Reply(QDBusMessage message);

    bool isError() const { return m_message.type() != QDBusMessage::ReplyMessage; }
    // Invalid unless isError().
    QDBusError error() const;
    // The error's message, else its name; empty unless isError().
    QString errorText() const;
    // The reply; for an error, the error message (its name tells which error).
    const QDBusMessage &message() const { return m_message; }
    QVariantList arguments() const { return isError() ? QVariantList() : m_message.arguments(); }

private:
    QDBusMessage m_message;
};

using Answer = std::function<void(const Reply &reply)>;

// Sends a method call without waiting for it. answer runs once, always later
// from context's event loop (a missing bus included), and never after context
// is gone.
void call(const QDBusConnection &bus, const QDBusMessage &message, QObject *context, Answer answer,
          int timeoutMs = DefaultTimeoutMs);

// The value of one property, read with org.freedesktop.DBus.Properties.Get;
// an invalid QVariant when the reply is an error or carries no value.
QVariant propertyValue(const Reply &reply);

// The call that reads one property.
QDBusMessage propertyCall(const QString &service, const QString &path, const QString &interface, const QString &name);

} // namespace dbus
