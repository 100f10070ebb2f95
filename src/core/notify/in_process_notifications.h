// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// The process-wide channel for named announcements between parts of the app
// that do not know each other (the update notification's click reaches the
// update controller this way). Delivery is synchronous, on the posting thread.
class InProcessNotifications final : public QObject
{
    Q_OBJECT

public:
    static InProcessNotifications &shared();

    void post(const QString &name) { emit posted(name); }

signals:
    void posted(const QString &name);

private:
    InProcessNotifications() = default;
};
