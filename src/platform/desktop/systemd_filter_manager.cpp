// SPDX-License-Identifier: MIT
#include "platform/desktop/systemd_filter_manager.h"

#include <QPointer>

SystemdFilterManager::SystemdFilterManager(const QDBusConnection &bus, QString unit, int callTimeoutMs, QObject *parent)
    : FilterManager(parent)
    , m_bus(bus)
    , m_unit(std::move(unit))
    , m_callTimeoutMs(callTimeoutMs)
{
}

void SystemdFilterManager::loadFromPreferences(Completion completion)
{
    // The QPointer lets the callback skip the state updates once the manager is gone; completion
    // still runs with the error.
    QPointer<SystemdFilterManager> self(this);
    systemd::readUnit(m_bus, this, m_unit, m_callTimeoutMs,
                      [self, completion](const std::optional<QString> &error, const systemd::UnitStatus &status) {
                          if (self && !error) {
                              self->m_configured = status.isLoaded();
                              // An enabled unit that is stopped, or a running one that is not
                              // enabled, reads as disabled.
                              self->m_enabled = status.isEnabledAndActive();
                              // The watch follows the unit's object path, so later property
                              // changes of this unit emit configurationChanged.
                              self->watchUnit(status.path);
                          }
                          completion(error);
                      });
}

void SystemdFilterManager::setProviderConfiguration(const QString &)
{
    // The description is ignored; marking configured makes hasProviderConfiguration true until the
    // next load reads systemd's state.
    m_configured = true;
}

// The order depends on m_enabled as setEnabled left it, not on the state systemd last reported.
void SystemdFilterManager::saveToPreferences(Completion completion)
{
    // Enabled first so the started unit survives a reboot; stopped first so
    // a failed disable never leaves it running unseen.
    callInSequence(m_enabled ? QStringList{QStringLiteral("EnableUnitFiles"), QStringLiteral("StartUnit")}
                             : QStringList{QStringLiteral("StopUnit"), QStringLiteral("DisableUnitFiles")},
                   std::move(completion));
}

void SystemdFilterManager::callInSequence(QStringList methods, Completion completion)
{
    // An empty list ends the chain with success; each step removes one method and recurses from
    // its reply.
    if (methods.isEmpty())
        return completion(std::nullopt);
    const QString method = methods.takeFirst();
    QVariantList arguments;
    if (method == u"EnableUnitFiles")
        arguments = {QStringList{m_unit}, false, true};
    else if (method == u"DisableUnitFiles")
        arguments = {QStringList{m_unit}, false};
    else
        arguments = {m_unit, QStringLiteral("replace")};
    QPointer<SystemdFilterManager> self(this);
    systemd::callManager(
        m_bus, this, method, arguments, true, m_callTimeoutMs,
        [self, method, methods, completion](const std::optional<QString> &error, const QDBusMessage &reply) {
            // Stopping a unit that is not loaded has nothing to stop.
            const bool harmless = method == u"StopUnit" && reply.errorName() == u"org.freedesktop.systemd1.NoSuchUnit";
            // A real error ends the chain and the remaining methods are skipped. Example: saving
            // disabled while the unit is not loaded gets NoSuchUnit from StopUnit, which is
            // harmless, so DisableUnitFiles still runs.
            if ((error && !harmless) || !self)
                return completion(error);
            // methods here holds only the steps not yet called.
            self->callInSequence(methods, completion);
        });
}

void SystemdFilterManager::watchUnit(const QString &path)
{
    // An empty path or the path already watched changes nothing, so repeated loads don't add
    // duplicate connections.
    if (path.isEmpty() || path == m_watchedPath)
        return;
    const QString service = QString::fromLatin1(systemd::Service);
    // Only the first watch connects UnitFilesChanged and subscribes; later path changes only move
    // the PropertiesChanged match.
    if (m_watchedPath.isEmpty()) {
        m_bus.connect(service, QString::fromLatin1(systemd::ManagerPath),
                      QString::fromLatin1(systemd::ManagerInterface), QStringLiteral("UnitFilesChanged"), this,
                      SLOT(onUnitFilesChanged()));
        // systemd sends its signals only to clients that subscribed.
        systemd::callManager(m_bus, this, QStringLiteral("Subscribe"), {}, false, m_callTimeoutMs,
                             [](const std::optional<QString> &, const QDBusMessage &) {});
    } else {
        // The match on the previous unit path goes before the new one is connected, so only one
        // unit's changes are heard.
        m_bus.disconnect(service, m_watchedPath, QString::fromLatin1(systemd::PropertiesInterface),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    m_bus.connect(service, path, QString::fromLatin1(systemd::PropertiesInterface), QStringLiteral("PropertiesChanged"),
                  this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_watchedPath = path;
}

void SystemdFilterManager::onUnitFilesChanged()
{
    // UnitFilesChanged carries no unit name, so a change to any unit file on the system emits.
    emit configurationChanged();
}

void SystemdFilterManager::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                               const QStringList &invalidated)
{
    // PropertiesChanged for other interfaces on the same object is ignored.
    if (interface != QLatin1String(systemd::UnitInterface))
        return;
    // Invalidated names count too, since a change can be announced without its new value.
    const auto concerns = [&](const QString &name) { return changed.contains(name) || invalidated.contains(name); };
    // Changes to other properties of the unit emit nothing.
    if (concerns(QStringLiteral("ActiveState")) || concerns(QStringLiteral("UnitFileState"))
        || concerns(QStringLiteral("LoadState")))
        emit configurationChanged();
}
