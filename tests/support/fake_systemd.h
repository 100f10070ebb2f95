// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

// The part of systemd's manager that runs one unit, on a bus of the test's
// choosing. It answers the calls with what a client reads of systemd's
// answers (EnableUnitFiles leaves out the list of changes), records them,
// and announces the changes it makes.
class FakeSystemd final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    static constexpr char UnitPath[] = "/org/freedesktop/systemd1/unit/kivimo_2dnetwork_2eservice";

    struct Call
    {
        QString method;
        bool interactive = false;
    };

    explicit FakeSystemd(const QDBusConnection &bus, const QString &unit = QStringLiteral("kivimo-network.service"));
    ~FakeSystemd() override;

    bool isRegistered() const { return m_registered; }

    // The unit's state; a test may set it, then announce it.
    bool installed = true;
    bool enabled = false;
    bool active = false;
    // When set, the next unit change (enable, start, stop, disable) fails
    // with this D-Bus error name.
    QString refuseWith;
    // When set, LoadUnit answers with a text instead of an object path.
    bool garbled = false;
    QList<Call> calls;

    // Sends the unit's PropertiesChanged as systemd does after a change.
    void announceUnitChange();

public slots:
    QDBusObjectPath LoadUnit(const QString &name);
    bool EnableUnitFiles(const QStringList &files, bool runtime, bool force);
    void DisableUnitFiles(const QStringList &files, bool runtime);
    QDBusObjectPath StartUnit(const QString &name, const QString &mode);
    QDBusObjectPath StopUnit(const QString &name, const QString &mode);
    void Subscribe();

signals:
    void UnitFilesChanged();

private:
    friend class FakeSystemdUnit;
    bool record(const QString &method, bool changesTheUnit);

    QDBusConnection m_bus;
    QString m_unit;
    QObject *m_unitObject = nullptr;
    bool m_registered = false;
};
