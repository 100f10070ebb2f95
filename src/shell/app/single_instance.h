// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

// What a second launch may ask of the running app on the session bus.
class InstanceService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.kivimo.Kivimo")

public:
    using QObject::QObject;

public slots:
    Q_SCRIPTABLE void ShowPopover() { emit showRequested(); }

signals:
    void showRequested();
};

// One app per user: the first process owns io.kivimo.Kivimo on the session
// bus; a later one asks it to show its popover and steps aside. Without a
// session bus every process runs. Every call is asynchronous.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    static constexpr char ServiceName[] = "io.kivimo.Kivimo";
    static constexpr char ObjectPath[] = "/io/kivimo/Kivimo";
    // How long a second launch waits for the running app's answer.
    static constexpr int ShowTimeoutMs = 3000;

    explicit SingleInstance(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks for the name; answers with exactly one of the two signals below.
    void claim();

signals:
    // This process runs the app.
    void first();
    // Another one does and was asked to show itself (or did not answer in time).
    void alreadyRunning();
    // A later launch asked this one to show itself.
    void showRequested();

private:
    void askRunningToShow();

    QDBusConnection m_bus;
    InstanceService m_service;
};
