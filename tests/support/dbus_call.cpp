// SPDX-License-Identifier: MIT
#include "support/dbus_call.h"

#include <QDBusPendingCall>

#include "support/event_loop.h"

std::optional<QDBusMessage> callServing(QDBusConnection &bus, const QDBusMessage &message)
{
    // The bus gives up after 10 s and sends its own timeout error, which the 15 s wait leaves time
    // to arrive.
    QDBusPendingCall pending = bus.asyncCall(message, 10'000);
    if (!waitUntil([&]() { return pending.isFinished(); }, 15'000))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    // Error replies, including that timeout, also count as no answer.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}
