// SPDX-License-Identifier: MIT
#include "support/fake_file_chooser_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {
const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

FakeFileChooserPortal::FakeFileChooserPortal(QDBusConnection bus)
    : m_bus(bus)
{
    // The name is claimed only if the object registered, because && stops early; registered() is
    // false if either step failed.
    m_registered = m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(Service);
}

FakeFileChooserPortal::~FakeFileChooserPortal()
{
    // The name is released before the object, so callers stop finding the service before its
    // object goes away.
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
}

QDBusObjectPath FakeFileChooserPortal::SaveFile(const QString &parentWindow, const QString &title,
                                                const QVariantMap &options)
{
    // A refusing portal answers as one that has no file chooser interface; nothing is recorded.
    if (m_refuses) {
        sendErrorReply(QDBusError::UnknownInterface, QStringLiteral("No such interface"));
        return {};
    }
    // A sender's unique name such as ":1.42" becomes "1_42", giving the request path
    // /org/freedesktop/portal/desktop/request/1_42/<handle_token>. The caller can work out this
    // path and subscribe to it before it calls.
    QString sender = message().service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    Asked asked;
    asked.parentWindow = parentWindow;
    asked.title = title;
    asked.currentName = options.value(QStringLiteral("current_name")).toString();
    asked.currentFolder = options.value(QStringLiteral("current_folder")).toByteArray();
    asked.modal = options.value(QStringLiteral("modal")).toBool();
    const QVariant filters = options.value(QStringLiteral("filters"));
    // Filters arrive as an unconverted QDBusArgument. Only its signature is kept, so a test can
    // check the wire type.
    if (filters.canConvert<QDBusArgument>())
        asked.filtersSignature = filters.value<QDBusArgument>().currentSignature();
    asked.requestPath = Path + QStringLiteral("/request/") + sender + QLatin1Char('/')
        + options.value(QStringLiteral("handle_token")).toString();
    m_asked << asked;
    return QDBusObjectPath(asked.requestPath);
}

void FakeFileChooserPortal::respond(uint response, const QStringList &uris)
{
    // Without any SaveFile there is no request to answer, and nothing is sent.
    if (m_asked.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        m_asked.last().requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    QVariantMap results;
    // The "uris" key is added only when files are given, so a cancel carries an empty results map.
    if (!uris.isEmpty())
        results.insert(QStringLiteral("uris"), uris);
    signal << response << results;
    m_bus.send(signal);
}
