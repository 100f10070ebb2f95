// SPDX-License-Identifier: MIT
#include "support/fake_notification_server.h"

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus)
    : m_bus(bus)
{
    // The name is claimed only after the object registered; registered() is false if either step
    // failed.
    m_registered = m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(Service);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
}

uint FakeNotificationServer::Notify(const QString &appName, uint, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &hints,
                                    int expireTimeout)
{
    // The mode holds for every call until the test changes it. withError and never leave m_posted
    // and m_nextId untouched.
    switch (m_answer) {
    case Answer::withError:
        sendErrorReply(QDBusError::Failed, QStringLiteral("server is out of order"));
        return 0;
    case Answer::never:
        // A delayed reply suppresses the automatic one. The message is kept and never answered, so
        // the caller waits until its own timeout.
        setDelayedReply(true);
        m_heldCalls << message();
        return 0;
    case Answer::normally:
        break;
    }
    // Ids start at 1 and grow by one for each accepted call. replacesId is ignored, so every
    // Notify gets a new id.
    const uint id = m_nextId++;
    m_posted << Posted{id, appName, summary, body, actions, hints, expireTimeout};
    return id;
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // Only withError fails this call; in the never mode it still answers normally.
    if (m_answer == Answer::withError) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("server is out of order"));
        return {};
    }
    vendor = QStringLiteral("Kivimo tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

QStringList FakeNotificationServer::GetCapabilities()
{
    // The same capabilities are given in every mode.
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint id)
{
    // Reason 3 is the one the notification spec gives for a notification closed by a
    // CloseNotification call.
    close(id, 3);
}

void FakeNotificationServer::invokeAction(uint id, const QString &actionKey)
{
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), actionKey});
}

void FakeNotificationServer::close(uint id, uint reason)
{
    emitSignal(QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

void FakeNotificationServer::emitSignal(const QString &name, const QList<QVariant> &arguments)
{
    // The interface argument is Service, whose text is the interface name, so signals go out as
    // org.freedesktop.Notifications from its object path.
    QDBusMessage signal = QDBusMessage::createSignal(Path, Service, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}
