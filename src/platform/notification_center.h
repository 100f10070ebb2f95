// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QObject>
#include <QString>

// One user notification to show at once.
struct NotificationRequest
{
    // Chosen by the caller; a click reports it back.
    QString identifier;
    QString title;
    QString body;
    bool sound = true;
};

// What the user allows the app to show.
enum class NotificationAuthorization {
    notDetermined,
    denied,
    authorized,
};

// The desktop's user notifications: posting, permission and clicks.
// Every call is asynchronous and answers on the event loop; a slow or absent
// notification service never blocks the caller.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    // error is empty when the notification was handed to the service.
    using AddDone = std::function<void(const QString &error)>;
    using AuthorizationDone = std::function<void(NotificationAuthorization)>;

    using QObject::QObject;

    // done may be empty; it never runs after the centre is gone.
    virtual void add(const NotificationRequest &request, AddDone done = {}) = 0;
    // Asks for permission to alert and play sounds; error is empty unless the
    // request itself failed.
    virtual void requestAuthorization(AddDone done) = 0;
    virtual void authorization(AuthorizationDone done) = 0;

signals:
    // The user clicked a notification that this centre posted.
    void clicked(const QString &requestIdentifier);
};
