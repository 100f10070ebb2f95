// SPDX-License-Identifier: MIT
#include "platform/desktop/systemd_unit.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>

#include "platform/desktop/dbus_call.h"

namespace systemd {

namespace {

// Turns dbus::call's reply into an Answer: the error text or nullopt, and the reply message in
// both cases, so callers such as callInSequence can read errorName even on failure.
void send(const QDBusConnection &bus, QObject *context, const QDBusMessage &message, int timeoutMs, Answer answer)
{
    dbus::call(
        bus, message, context,
        [answer = std::move(answer)](const dbus::Reply &reply) {
            if (reply.isError())
                answer(reply.errorText(), reply.message());
            else
                answer(std::nullopt, reply.message());
        },
        timeoutMs);
}

// A property value as systemd sends it: a text inside a variant. Anything
// else reads as empty.
QString textProperty(const QVariantMap &properties, const char *name)
{
    const QVariant value = properties.value(QString::fromLatin1(name));
    // A missing name gives an invalid QVariant, which is not a QString, so it reads as empty too.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

bool UnitStatus::isEnabledAndActive() const
{
    // "enabled-runtime" counts as enabled and "reloading" as active; "disabled" or "static" never
    // count, even while the unit runs.
    const bool enabled = unitFileState == u"enabled" || unitFileState == u"enabled-runtime";
    const bool active = activeState == u"active" || activeState == u"reloading";
    // A unit that is not loaded never counts, whatever its other states say.
    return isLoaded() && enabled && active;
}

void callManager(const QDBusConnection &bus, QObject *context, const QString &method, const QVariantList &arguments,
                 bool interactive, int timeoutMs, Answer answer)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), QString::fromLatin1(ManagerPath), QString::fromLatin1(ManagerInterface), method);
    message.setArguments(arguments);
    // With interactive false, a call that needs authorisation can't have polkit ask the user.
    message.setInteractiveAuthorizationAllowed(interactive);
    send(bus, context, message, timeoutMs, std::move(answer));
}

void readUnit(const QDBusConnection &bus, QObject *context, const QString &unit, int timeoutMs,
              std::function<void(const std::optional<QString> &error, const UnitStatus &status)> done)
{
    // The guard stops the chain before GetAll once context is gone; done then still runs, with the
    // first call's error and an empty status.
    QPointer<QObject> guard(context);
    callManager(bus, context, QStringLiteral("LoadUnit"), {unit}, false, timeoutMs,
                [bus, guard, timeoutMs, done](const std::optional<QString> &error, const QDBusMessage &reply) {
                    if (error || !guard)
                        return done(error, {});
                    const QVariantList arguments = reply.arguments();
                    // LoadUnit must answer with exactly one object path; any other shape fails
                    // with a message.
                    if (arguments.size() != 1 || arguments.at(0).userType() != qMetaTypeId<QDBusObjectPath>())
                        return done(QStringLiteral("systemd answered LoadUnit with no unit path"), {});
                    // The unit's object path is both the target of GetAll and the path returned in
                    // the status, which watchUnit follows.
                    const QString path = arguments.at(0).value<QDBusObjectPath>().path();
                    QDBusMessage getAll = QDBusMessage::createMethodCall(QString::fromLatin1(Service), path,
                                                                         QString::fromLatin1(PropertiesInterface),
                                                                         QStringLiteral("GetAll"));
                    // GetAll is limited to the Unit interface, which holds the load, active and
                    // unit file states.
                    getAll.setArguments({QString::fromLatin1(UnitInterface)});
                    send(bus, guard, getAll, timeoutMs,
                         [path, done](const std::optional<QString> &error, const QDBusMessage &reply) {
                             if (error)
                                 return done(error, {});
                             const QVariantList arguments = reply.arguments();
                             // The reply must be one marshalled a{sv} dictionary; checking before
                             // qdbus_cast turns any other shape into an error rather than an empty
                             // map.
                             if (arguments.size() != 1 || arguments.at(0).userType() != qMetaTypeId<QDBusArgument>()
                                 || arguments.at(0).value<QDBusArgument>().currentSignature() != u"a{sv}")
                                 return done(QStringLiteral("systemd answered GetAll with no properties"), {});
                             const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(0));
                             // A property that is missing or not text reads as empty; with
                             // LoadState empty, isLoaded is false.
                             done(std::nullopt,
                                  UnitStatus{path, textProperty(properties, "LoadState"),
                                             textProperty(properties, "ActiveState"),
                                             textProperty(properties, "UnitFileState")});
                         });
                });
}

} // namespace systemd
