// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>

// D-Bus services that answer on a thread of their own, as a real service
// answers from a process of its own, whether or not the caller's loop runs.
// A test changes what they say with a blocking run().
class ServiceThread
{
public:
    ServiceThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        QThread *home = QThread::currentThread();
        run([this, home]() {
            m_objects.clear();
            m_anchor.moveToThread(home);
        });
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_thread.quit();
        m_thread.wait();
    }
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }

    // Makes the object on the service thread and offers it on the bus under
    // name, with a connection of the same name.
    template<typename Service>
    Service *offer(const QString &address, const QString &name, const QString &path)
    {
        Service *made = nullptr;
        run([&]() {
            auto service = std::make_unique<Service>();
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            m_connections << name;
            if (bus.registerObject(path, service.get(), QDBusConnection::ExportAllContents)
                && bus.registerService(name))
                made = service.get();
            m_objects.push_back(std::move(service));
        });
        return made;
    }

private:
    QThread m_thread;
    QObject m_anchor;
    QStringList m_connections;
    std::vector<std::unique_ptr<QObject>> m_objects;
};
