// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

#include <QDBusContext>
#include <QObject>

#include "support/service_thread.h"

// GNOME's idle monitor (org.gnome.Mutter.IdleMonitor at
// /org/gnome/Mutter/IdleMonitor/Core). A silent one takes every call and
// never answers, as a hung service does.
class FakeMutterIdleMonitor final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    std::atomic<qulonglong> idleMs = 0;
    std::atomic<bool> silent = false;
    std::atomic<int> calls = 0;

    // Offered under its own name on the bus at address, from services' thread.
    static FakeMutterIdleMonitor *offer(ServiceThread &services, const QString &address)
    {
        return services.offer<FakeMutterIdleMonitor>(address, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                     QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
    }

public slots:
    qulonglong GetIdletime()
    {
        ++calls;
        if (silent)
            setDelayedReply(true);
        return idleMs;
    }
};

// The freedesktop screen saver as KDE offers it (org.freedesktop.ScreenSaver
// at /org/freedesktop/ScreenSaver).
class FakeScreenSaver final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    std::atomic<uint> idleMs = 0;

    // Offered under its own name on the bus at address, from services' thread.
    static FakeScreenSaver *offer(ServiceThread &services, const QString &address)
    {
        return services.offer<FakeScreenSaver>(address, QStringLiteral("org.freedesktop.ScreenSaver"),
                                               QStringLiteral("/org/freedesktop/ScreenSaver"));
    }

public slots:
    uint GetSessionIdleTime() { return idleMs; }
};
