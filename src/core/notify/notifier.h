// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

#include "core/records/records.h"

class Clock;
class Defaults;
class NotificationCenter;

// Posts the app's user notifications, unless the user hushed them, and routes
// clicks: the update notification's click is announced in process as
// "KivimoUpdateClicked", any other runs onClick.
class Notifier final : public QObject
{
    Q_OBJECT

public:
    // The in-process announcement of a click on the update notification.
    static const QString updateClickedNotification;
    // The request identifier of the update notification.
    static const QString updateIdentifier;

    // The app's page in the system's notification settings for the app's
    // own identifier (empty when it has none); none when that is no valid URL.
    static std::optional<QUrl> settingsURL(const QString &bundleIdentifier);

    // clock tells whether a hush still holds; it must outlive the notifier.
    Notifier(NotificationCenter &center, const Defaults &defaults, const Clock &clock);

    // What a click on a notification other than the update notification
    // does; runs on the event loop.
    std::function<void()> onClick;

    // Posts now, unless "hushedUntil" lies ahead. A failed post is logged.
    void post(const QString &title, const QString &body, const QString &identifier);
    void requestAuthorization();
    // Makes this notifier the one that receives the centre's clicks. Only one
    // notifier per centre should: it also passes on the update notification's.
    void becomeDelegate();

    void handleClick(bool isUpdate);

private:
    void didReceiveResponse(const QString &requestIdentifier);

    NotificationCenter &m_center;
    const Defaults &m_defaults;
    const Clock &m_clock;
};
