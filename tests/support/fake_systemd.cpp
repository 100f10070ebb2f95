// SPDX-License-Identifier: MIT
#include "support/fake_systemd.h"

#include <QDBusMessage>

// The unit object: its state as the properties systemd exposes.
class FakeSystemdUnit final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState READ loadState)
    Q_PROPERTY(QString ActiveState READ activeState)
    Q_PROPERTY(QString UnitFileState READ unitFileState)

public:
    // The unit is parented to the manager and deleted with it. It reads the manager's public flags
    // on each property read, so a test's change shows at the next read.
    explicit FakeSystemdUnit(FakeSystemd &manager)
        : QObject(&manager)
        , m_manager(manager)
    {
    }

    // Not installed reads as not-found, whatever the other flags say.
    QString loadState() const { return m_manager.installed ? QStringLiteral("loaded") : QStringLiteral("not-found"); }
    QString activeState() const { return m_manager.active ? QStringLiteral("active") : QStringLiteral("inactive"); }
    QString unitFileState() const
    {
        // An uninstalled unit has an empty UnitFileState; an installed one is enabled or disabled.
        if (!m_manager.installed)
            return {};
        return m_manager.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    }

private:
    FakeSystemd &m_manager;
};

FakeSystemd::FakeSystemd(const QDBusConnection &bus, const QString &unit)
    : m_bus(bus)
    , m_unit(unit)
{
    // The unit object must exist before the registration below, which exports it.
    m_unitObject = new FakeSystemdUnit(*this);
    // The manager exports slots and the UnitFilesChanged signal. Because && stops early, a failed
    // step skips the later ones and leaves registered() false.
    m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/systemd1"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerObject(QString::fromLatin1(UnitPath), m_unitObject, QDBusConnection::ExportAllProperties)
        && m_bus.registerService(QStringLiteral("org.freedesktop.systemd1"));
}

FakeSystemd::~FakeSystemd()
{
    // Teardown runs in reverse order: the name first, then the unit, then the manager.
    m_bus.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    m_bus.unregisterObject(QString::fromLatin1(UnitPath));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
}

bool FakeSystemd::record(const QString &method, bool changesTheUnit)
{
    // Every call is logged, refused ones included, together with whether the caller allowed
    // interactive authorization.
    calls << Call{method, message().isInteractiveAuthorizationAllowed()};
    // refuseWith works once: std::exchange empties it. If a test sets an error name, the next call
    // that changes the unit fails with it and the one after succeeds. LoadUnit and Subscribe are
    // never refused.
    if (changesTheUnit && !refuseWith.isEmpty()) {
        sendErrorReply(std::exchange(refuseWith, {}), QStringLiteral("Access denied"));
        return false;
    }
    return true;
}

void FakeSystemd::announceUnitChange()
{
    // The signal reports both ActiveState and UnitFileState as they stand now, with an empty
    // invalidated list.
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(UnitPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The cast holds because the constructor is the only place m_unitObject is set, and it always
    // sets it to a FakeSystemdUnit.
    auto *unit = static_cast<FakeSystemdUnit *>(m_unitObject);
    signal << QStringLiteral("org.freedesktop.systemd1.Unit")
           << QVariantMap{{QStringLiteral("ActiveState"), unit->activeState()},
                          {QStringLiteral("UnitFileState"), unit->unitFileState()}}
           << QStringList();
    m_bus.send(signal);
}

QDBusObjectPath FakeSystemd::LoadUnit(const QString &name)
{
    record(QStringLiteral("LoadUnit"), false);
    // A garbled manager answers with a string where an object path belongs. The delayed-reply flag
    // suppresses the normal reply, so the caller receives only the wrong type.
    if (garbled) {
        setDelayedReply(true);
        m_bus.send(message().createReply(QStringLiteral("not a path")));
        return {};
    }
    // Any other name gets a path under which no object is registered.
    if (name != m_unit)
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/unit/other"));
    return QDBusObjectPath(QString::fromLatin1(UnitPath));
}

bool FakeSystemd::EnableUnitFiles(const QStringList &files, bool, bool)
{
    if (!record(QStringLiteral("EnableUnitFiles"), true))
        return false;
    // The unit must be installed and files must be exactly the one unit; a list such as {unit,
    // unit} also fails with FileNotFound.
    if (!installed || files != QStringList{m_unit}) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
                       QStringLiteral("Unit file does not exist"));
        return false;
    }
    enabled = true;
    // Only UnitFilesChanged goes out; watchers of the unit's properties learn the new
    // UnitFileState only when they read it again.
    emit UnitFilesChanged();
    return true;
}

void FakeSystemd::DisableUnitFiles(const QStringList &files, bool)
{
    // A list that does not match returns without an error reply, and this call does not require
    // the unit to be installed.
    if (!record(QStringLiteral("DisableUnitFiles"), true) || files != QStringList{m_unit})
        return;
    enabled = false;
    emit UnitFilesChanged();
}

QDBusObjectPath FakeSystemd::StartUnit(const QString &name, const QString &)
{
    if (!record(QStringLiteral("StartUnit"), true))
        return {};
    // Starting needs an installed unit of the same name; otherwise it fails with NoSuchUnit and
    // active stays unchanged.
    if (!installed || name != m_unit) {
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("Unit not found"));
        return {};
    }
    active = true;
    announceUnitChange();
    // The job path is fixed, and no object is registered under it.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
}

QDBusObjectPath FakeSystemd::StopUnit(const QString &name, const QString &)
{
    if (!record(QStringLiteral("StopUnit"), true))
        return {};
    if (!installed || name != m_unit) {
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), QStringLiteral("Unit not loaded"));
        return {};
    }
    active = false;
    announceUnitChange();
    // Stop always gives the fixed job path /2, so two stops in a row return the same path.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2"));
}

void FakeSystemd::Subscribe()
{
    // Subscribe is only recorded; it is never refused and changes nothing.
    record(QStringLiteral("Subscribe"), false);
}

#include "fake_systemd.moc"
