// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

class QObject;

// The few calls of systemd's D-Bus API that run the network daemon's unit.
namespace systemd {

inline constexpr char Service[] = "org.freedesktop.systemd1";
inline constexpr char ManagerPath[] = "/org/freedesktop/systemd1";
inline constexpr char ManagerInterface[] = "org.freedesktop.systemd1.Manager";
inline constexpr char UnitInterface[] = "org.freedesktop.systemd1.Unit";
inline constexpr char PropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr char NetworkUnit[] = "kivimo-network.service";
// Long enough for polkit to ask the user and the user to answer.
inline constexpr int DefaultCallTimeoutMs = 120'000;

struct UnitStatus
{
    QString path;
    QString loadState;
    QString activeState;
    QString unitFileState;

    bool isLoaded() const { return loadState == u"loaded"; }
    bool isEnabledAndActive() const;
};

// The reply, or the error's text. Runs on context's thread, never after
// context is gone.
using Answer = std::function<void(const std::optional<QString> &error, const QDBusMessage &reply)>;

// Calls a method of the manager. An interactive call lets polkit ask the
// user for authorisation.
void callManager(const QDBusConnection &bus, QObject *context, const QString &method, const QVariantList &arguments,
                 bool interactive, int timeoutMs, Answer answer);

// Loads the unit into systemd (a no-op when it already is) and reads its state.
void readUnit(const QDBusConnection &bus, QObject *context, const QString &unit, int timeoutMs,
              std::function<void(const std::optional<QString> &error, const UnitStatus &status)> done);

} // namespace systemd
