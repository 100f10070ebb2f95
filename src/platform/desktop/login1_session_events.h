// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>
#include <QVariantMap>

#include "platform/session_events.h"

// Lock, unlock, sleep and wake of the user's session: the login manager's
// session LockedHint and PrepareForSleep on the system bus, and the screen
// savers' ActiveChanged on the session bus. Holds a delay inhibitor lock so
// the machine waits for the will-sleep receivers before it sleeps.
class Login1SessionEvents final : public SessionEvents
{
    Q_OBJECT

public:
    // sessionId: the login session to follow (XDG_SESSION_ID); empty means
    // the session this process belongs to.
    Login1SessionEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QString sessionId,
                        QObject *parent = nullptr);

    // Whether a delay inhibitor lock is held right now.
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private slots:
    void onPrepareForSleep(bool start);
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    void findSession(const QString &sessionId);
    void followSession(const QString &path);
    void readLockedHint();
    void applyLockedHint(bool locked);
    void takeInhibitor();
    void tellUnavailable(const QString &why);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_toldUnavailable = false;
};
