// SPDX-License-Identifier: MIT
#include "core/notify/notifier.h"

#include "core/notify/in_process_notifications.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/log.h"
#include "platform/notification_center.h"

// Listeners of InProcessNotifications::posted compare against this text, so it must not change
// alone.
const QString Notifier::updateClickedNotification = QStringLiteral("KivimoUpdateClicked");
const QString Notifier::updateIdentifier = QStringLiteral("update");

std::optional<QUrl> Notifier::settingsURL(const QString &bundleIdentifier)
{
    // StrictMode rejects characters that are not allowed in a URL, so an identifier with spaces or
    // other such characters gives no URL rather than a quietly repaired one.
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=")
                       + bundleIdentifier,
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

Notifier::Notifier(NotificationCenter &center, const Defaults &defaults, const Clock &clock)
    : m_center(center)
    , m_defaults(defaults)
    , m_clock(clock)
{
}

void Notifier::post(const QString &title, const QString &body, const QString &identifier)
{
    // A hush that still holds drops the post silently: nothing reaches the centre and nothing is
    // logged.
    if (m_clock.now() < m_defaults.real(QStringLiteral("hushedUntil")))
        return;
    // Logged rather than dropped: a notification that silently never shows
    // looks to everyone like nothing happened.
    m_center.add({identifier, title, body, true}, [](const QString &error) {
        // The centre reports success with an empty error text.
        if (!error.isEmpty())
            qCWarning(lcNotify, "Notification not posted: %s", qUtf8Printable(error));
    });
}

void Notifier::requestAuthorization()
{
    m_center.requestAuthorization([](const QString &error) {
        if (!error.isEmpty())
            qCCritical(lcNotify, "Notifications: %s", qUtf8Printable(error));
    });
}

void Notifier::becomeDelegate()
{
    // UniqueConnection keeps repeated calls from connecting twice, which would run each click's
    // handling twice.
    connect(&m_center, &NotificationCenter::clicked, this, &Notifier::didReceiveResponse, Qt::UniqueConnection);
}

void Notifier::didReceiveResponse(const QString &requestIdentifier)
{
    const bool isUpdate = requestIdentifier == updateIdentifier;
    // Queued, so whatever delivered the click has finished before the app reacts.
    QMetaObject::invokeMethod(
        this, [this, isUpdate] { handleClick(isUpdate); }, Qt::QueuedConnection);
}

void Notifier::handleClick(bool isUpdate)
{
    // The update click goes only to the in-process channel; onClick does not run for it.
    if (isUpdate) {
        InProcessNotifications::shared().post(updateClickedNotification);
        return;
    }
    // With no onClick set, a click on any other notification does nothing.
    if (onClick)
        onClick();
}
