// SPDX-License-Identifier: MIT
#include "platform/linux/systemd_unit.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace systemd {

namespace {

void send(const QDBusConnection &bus, QObject *context, QDBusMessage message, int timeoutMs, Answer answer)
{
    // A copy of the shared connection, used only for this one call.
    QDBusConnection connection(bus);
    // Without a bus Qt gives a call that never finishes: answer it here.
    if (!connection.isConnected()) {
        // Takes the bus's own error text when it has one, and a fixed text otherwise.
        const QString error = connection.lastError().isValid() ? connection.lastError().message()
                                                               : QStringLiteral("No D-Bus system bus");
        // Queued, so the answer always comes later on the event loop and never inside send itself,
        // just as a real reply would.
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer), error] { answer(error, QDBusMessage()); }, Qt::QueuedConnection);
        return;
    }
    // The watcher is a child of context, so it is destroyed with context; connecting with context
    // as receiver means the answer never runs once context is gone.
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answer = std::move(answer)] {
                         // Deferred deletion, because the watcher is still emitting finished when
                         // this runs.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         // An error reply is reported by its message, or by its error name when
                         // the message is empty; the reply itself is passed along in both cases.
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             answer(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage(), reply);
                         else
                             answer(std::nullopt, reply);
                     });
}

// A property value as systemd sends it: a text inside a variant. Anything
// else reads as empty.
QString textProperty(const QVariantMap &properties, const char *name)
{
    // A missing property gives an invalid QVariant, so it also reads as empty.
    const QVariant value = properties.value(QString::fromLatin1(name));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// Example: unitFileState "enabled-runtime" with activeState "reloading" counts, provided the unit
// is loaded; "static" or "activating" does not.
bool UnitStatus::isEnabledAndActive() const
{
    const bool enabled = unitFileState == u"enabled" || unitFileState == u"enabled-runtime";
    const bool active = activeState == u"active" || activeState == u"reloading";
    return isLoaded() && enabled && active;
}

// Builds a method call on the service manager object and sends it; answer gets an error text or
// nullopt, plus the reply.
void callManager(const QDBusConnection &bus, QObject *context, const QString &method, const QVariantList &arguments,
                 bool interactive, int timeoutMs, Answer answer)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(ManagerPath),
                                                          QString::fromLatin1(ManagerInterface), method);
    message.setArguments(arguments);
    // When true, the bus may ask the user to authorize the call; readUnit never allows this.
    message.setInteractiveAuthorizationAllowed(interactive);
    send(bus, context, message, timeoutMs, std::move(answer));
}

// Two calls in sequence: LoadUnit gives the unit's object path, then GetAll on that path gives its
// properties; done runs once, with an error and an empty status, or with the filled status.
void readUnit(const QDBusConnection &bus, QObject *context, const QString &unit, int timeoutMs,
              std::function<void(const std::optional<QString> &error, const UnitStatus &status)> done)
{
    // Lets the first answer see whether context was destroyed before the second call is made.
    QPointer<QObject> guard(context);
    callManager(bus, context, QStringLiteral("LoadUnit"), {unit}, false, timeoutMs,
                [bus, guard, timeoutMs, done](const std::optional<QString> &error, const QDBusMessage &reply) {
                    // An error, or a context already gone, ends here without making the second
                    // call.
                    if (error || !guard)
                        return done(error, {});
                    const QVariantList arguments = reply.arguments();
                    // Exactly one argument of type object path is accepted; any other shape counts
                    // as an error.
                    if (arguments.size() != 1 || arguments.at(0).userType() != qMetaTypeId<QDBusObjectPath>())
                        return done(QStringLiteral("systemd answered LoadUnit with no unit path"), {});
                    const QString path = arguments.at(0).value<QDBusObjectPath>().path();
                    QDBusMessage getAll = QDBusMessage::createMethodCall(QString::fromLatin1(Service), path,
                                                                         QString::fromLatin1(PropertiesInterface),
                                                                         QStringLiteral("GetAll"));
                    // Only the unit interface's properties are asked for.
                    getAll.setArguments({QString::fromLatin1(UnitInterface)});
                    send(bus, guard, getAll, timeoutMs,
                         [path, done](const std::optional<QString> &error, const QDBusMessage &reply) {
                             if (error)
                                 return done(error, {});
                             const QVariantList arguments = reply.arguments();
                             // Accepts only a dictionary of string to variant; any other reply
                             // shape counts as an error.
                             if (arguments.size() != 1 || arguments.at(0).userType() != qMetaTypeId<QDBusArgument>()
                                 || arguments.at(0).value<QDBusArgument>().currentSignature() != u"a{sv}")
                                 return done(QStringLiteral("systemd answered GetAll with no properties"), {});
                             const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(0));
                             // Any of the three properties that is missing or not text stays empty
                             // in the status.
                             done(std::nullopt, UnitStatus{path, textProperty(properties, "LoadState"),
                                                           textProperty(properties, "ActiveState"),
                                                           textProperty(properties, "UnitFileState")});
                         });
                });
}

} // namespace systemd
