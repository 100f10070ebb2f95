// SPDX-License-Identifier: MIT
#include "shell/app/single_instance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include "platform/log.h"

namespace {

// The flag and answers of the bus daemon's RequestName.
constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;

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
        QTimer::singleShot(0, this, &SingleInstance::first);
        return;
    }
    // The object first, so a call that follows the name finds it.
    m_bus.registerObject(QString::fromLatin1(ObjectPath), &m_service, QDBusConnection::ExportScriptableSlots);
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << QString::fromLatin1(ServiceName) << DoNotQueue;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            qCWarning(lcApp) << "Could not claim the app's bus name:" << reply.error().message();
            emit first();
        } else if (reply.value() == PrimaryOwner || reply.value() == AlreadyOwner) {
            emit first();
        } else {
            m_bus.unregisterObject(QString::fromLatin1(ObjectPath));
            askRunningToShow();
        }
    });
}

void SingleInstance::askRunningToShow()
{
    const QDBusMessage show = QDBusMessage::createMethodCall(QString::fromLatin1(ServiceName), QString::fromLatin1(ObjectPath),
                                                             QString::fromLatin1(ServiceName), QStringLiteral("ShowPopover"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(show, ShowTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (call->isError())
            qCWarning(lcApp) << "The running app did not answer:" << call->error().message();
        emit alreadyRunning();
    });
}
