// SPDX-License-Identifier: MIT
#include "shell/app/single_instance.h"

#include <QDBusMessage>
#include <QTimer>

#include "platform/desktop/dbus_call.h"
#include "platform/log.h"

namespace {

// The flag and answers of the bus daemon's RequestName.
constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;
// Shares the value 4 with DoNotQueue, but this one is an answer of RequestName, not a flag of the
// request.
constexpr uint AlreadyOwner = 4;

// The error of a RequestName answer; an answer of another shape is one too.
QDBusError answerError(const dbus::Reply &reply)
{
    // An error answer carries its own message; otherwise the answer came back with a shape other
    // than one unsigned integer.
    if (reply.isError())
        return reply.error();
    return QDBusError(
        QDBusError::InvalidSignature,
        QStringLiteral("Unexpected reply signature: got \"%1\", expected \"u\"").arg(reply.message().signature()));
}

} // namespace

SingleInstance::SingleInstance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    connect(&m_service, &InstanceService::showRequested, this, &SingleInstance::showRequested);
}

void SingleInstance::claim()
{
    if (!m_bus.isConnected()) {
        // Without a bus there is nothing to claim, so this process runs; first() is still sent
        // from the event loop, after claim() has returned, as on the bus path.
        QTimer::singleShot(0, this, &SingleInstance::first);
        return;
    }
    // The object first, so a call that follows the name finds it.
    m_bus.registerObject(QString::fromLatin1(ObjectPath), &m_service, QDBusConnection::ExportScriptableSlots);
    QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << QString::fromLatin1(ServiceName) << DoNotQueue;
    dbus::call(m_bus, request, this, [this](const dbus::Reply &reply) {
        const QVariantList arguments = reply.arguments();
        // Any answer that cannot be read lets this process run rather than leave the user with no
        // app at all.
        if (reply.isError() || arguments.size() != 1 || arguments.constFirst().typeId() != QMetaType::UInt) {
            qCWarning(lcApp) << "Could not claim the app's bus name:" << answerError(reply).message();
            emit first();
            return;
        }
        const uint answer = arguments.constFirst().toUInt();
        if (answer == PrimaryOwner || answer == AlreadyOwner) {
            emit first();
        } else {
            // Another process holds the name, so this one takes back the object it put up for
            // later launches.
            m_bus.unregisterObject(QString::fromLatin1(ObjectPath));
            askRunningToShow();
        }
    });
}

void SingleInstance::askRunningToShow()
{
    const QDBusMessage show =
        QDBusMessage::createMethodCall(QString::fromLatin1(ServiceName), QString::fromLatin1(ObjectPath),
                                       QString::fromLatin1(ServiceName), QStringLiteral("ShowPopover"));
    dbus::call(
        m_bus, show, this,
        [this](const dbus::Reply &reply) {
            if (reply.isError())
                qCWarning(lcApp) << "The running app did not answer:" << reply.error().message();
            // Sent on an answer, an error or the timeout alike: this process steps aside either
            // way.
            emit alreadyRunning();
        },
        ShowTimeoutMs);
}
