// SPDX-License-Identifier: MIT
#include "fake_status_notifier_watcher.h"

#include <QDBusMessage>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QDBusConnection &bus)
    : m_bus(bus)
{
}

bool FakeStatusNotifierWatcher::offer()
{
    // The object is exported before the name is claimed, so a client that sees the service finds
    // the object at its path. If the export fails, the name is not claimed.
    return m_bus.registerObject(WatcherPath, this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties)
        && m_bus.registerService(WatcherService);
}

void FakeStatusNotifierWatcher::withdraw()
{
    // The name is released before the object is removed. The list is cleared so a later offer
    // starts empty, like a restarted panel.
    m_bus.unregisterService(WatcherService);
    m_bus.unregisterObject(WatcherPath);
    m_items.clear();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An item may name itself by an object path alone: then its bus name is the sender's.
    const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
    // Duplicates are kept: an item registering twice appears twice.
    m_items << name;
    emit StatusNotifierItemRegistered(name);
}
