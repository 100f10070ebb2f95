// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QStringList>

// The login manager's session object: only what lock tracking reads.
class FakeLogin1Session final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(bool IdleHint READ idleHint)

public:
    using QObject::QObject;
    bool lockedHint() const { return m_locked; }
    bool idleHint() const { return false; }
    bool m_locked = false;
};

// org.freedesktop.login1 on a bus of the test's own: one session "31", sleep
// announcements, delay inhibitor locks the test can see taken and released,
// and the manager's idle hint.
class FakeLogin1 final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool IdleHint READ idleHint)
    Q_PROPERTY(qulonglong IdleSinceHint READ idleSinceHint)

public:
    struct Inhibition
    {
        QString what;
        QString who;
        QString why;
        QString mode;
        int readEnd = -1;
    };

    static const QString SessionPath;

    explicit FakeLogin1(QDBusConnection bus);
    ~FakeLogin1() override;

    bool registered() const { return m_registered; }
    const QList<Inhibition> &inhibitions() const { return m_inhibitions; }
    // Whether the program still holds the inhibitor lock it was given last.
    bool lastInhibitorHeld() const;

    void setLocked(bool locked);
    void prepareForSleep(bool start);
    void setIdle(bool idle, qulonglong sinceMicroseconds);

    bool idleHint() const { return m_idle; }
    qulonglong idleSinceHint() const { return m_idleSince; }

public slots:
    QDBusObjectPath GetSession(const QString &id);
    QDBusObjectPath GetSessionByPID(uint pid);
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode);

private:
    QDBusConnection m_bus;
    FakeLogin1Session m_session;
    bool m_registered = false;
    bool m_idle = false;
    qulonglong m_idleSince = 0;
    QList<Inhibition> m_inhibitions;
};
