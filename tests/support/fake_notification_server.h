// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server (org.freedesktop.Notifications) that keeps
// what it is sent, can refuse or sit on calls, and lets a test click.
class FakeNotificationServer final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted
    {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };

    enum class Answer {
        normally,
        withError,
        never,
    };

    // Owns the service name on bus; false from registered() when it could not.
    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;

    bool registered() const { return m_registered; }
    void setAnswer(Answer answer) { m_answer = answer; }
    const QList<Posted> &posted() const { return m_posted; }

    void invokeAction(uint id, const QString &actionKey);
    void close(uint id, uint reason);

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    void emitSignal(const QString &name, const QList<QVariant> &arguments);

    QDBusConnection m_bus;
    bool m_registered = false;
    Answer m_answer = Answer::normally;
    uint m_nextId = 1;
    QList<Posted> m_posted;
    QList<QDBusMessage> m_heldCalls;
};
