// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/network/network_watch.h"
#include "platform/login_item.h"
#include "platform/notification_center.h"
#include "shell/settings/watch_control_kind.h"
#include "shell/settings/watch_item.h"

// What the watch rows show depends on: who the user is, what the desktop
// reports, and where the app runs from.
struct WatchFacts
{
    bool admin = true;
    NotificationAuthorization notifications = NotificationAuthorization::authorized;
    LoginItemStatus login = LoginItemStatus::notRegistered;
    bool installed = false;
    // Unavailable also when there is no network watch at all.
    NetworkWatch::State network = NetworkWatch::State::Unavailable;
};

// The control at the end of a watch row and what it does.
enum class WatchControl {
    stateTag,
    turnOnNotifications,
    openNotificationSettings,
    openNetworkSettings,
    networkSwitch,
    loginSwitch,
};

// One watch row as drawn: a symbol, a title, a one-sentence status and a
// control. controlTitle is the tag's or button's text, or the switch's
// accessible label.
struct WatchRowContent
{
    QString icon;
    QString title;
    QString detail;
    WatchControl control = WatchControl::stateTag;
    QString controlTitle;
    bool primary = false;
    QString hint;
    bool switchOn = false;
    bool switchEnabled = true;

    bool operator==(const WatchRowContent &) const = default;
};

WatchRowContent watchRowContent(WatchItem item, const WatchFacts &facts);

WatchControls::Kind watchControlKind(WatchControl control);
