// SPDX-License-Identifier: MIT
#include "shell/settings/watch_row_content.h"

namespace {

// Shared by several rows: the "On" tag text, and the install notice used by both the network and
// login rows.
const QString OnTag = QStringLiteral("On");
const QString NotInApplications = QStringLiteral("Works once Kivimo is in your Applications folder.");

WatchRowContent sensorsRow(const WatchFacts &facts)
{
    WatchRowContent row;
    row.icon = QStringLiteral("eyes");
    row.title = QStringLiteral("Mic and camera");
    // Being an admin only changes the detail; the control is the "On" tag in both cases.
    row.detail = facts.admin
        ? QStringLiteral("Always on. Logs which app opens them, and when.")
        : QStringLiteral("On, but this account isn't an admin, so macOS won't say which app it is.");
    row.control = WatchControl::stateTag;
    row.controlTitle = OnTag;
    return row;
}

WatchRowContent notificationsRow(const WatchFacts &facts)
{
    WatchRowContent row;
    row.icon = QStringLiteral("bell");
    row.title = QStringLiteral("Notifications");
    // Only denied gets the "off" detail; notDetermined and authorized share the call-out sentence.
    row.detail = facts.notifications == NotificationAuthorization::denied
        ? QStringLiteral("Off in System Settings, so Busted apps can't reach you.")
        : QStringLiteral("Busted apps get called out the second it happens.");
    // notDetermined gets the primary "Turn on" button, denied gets a button that opens System
    // Settings with a hint, and authorized gets the "On" tag.
    switch (facts.notifications) {
    case NotificationAuthorization::notDetermined:
        row.control = WatchControl::turnOnNotifications;
        row.controlTitle = QStringLiteral("Turn on");
        row.primary = true;
        break;
    case NotificationAuthorization::denied:
        row.control = WatchControl::openNotificationSettings;
        row.controlTitle = QStringLiteral("Open Settings");
        row.hint = QStringLiteral("Opens System Settings, Notifications");
        break;
    case NotificationAuthorization::authorized:
        row.control = WatchControl::stateTag;
        row.controlTitle = OnTag;
        break;
    }
    return row;
}

WatchRowContent networkRow(const WatchFacts &facts)
{
    WatchRowContent row;
    row.icon = QStringLiteral("globe");
    row.title = QStringLiteral("Network watch");
    // The detail is picked per state; the control is picked separately below.
    switch (facts.network) {
    case NetworkWatch::State::Unavailable:
        row.detail = NotInApplications;
        break;
    case NetworkWatch::State::Off:
        row.detail = QStringLiteral("Counts what each app sends and receives, never what's in it. macOS asks twice.");
        break;
    case NetworkWatch::State::Waiting:
        row.detail = QStringLiteral("Almost there: allow Kivimo's extension in System Settings.");
        break;
    case NetworkWatch::State::On:
        row.detail = QStringLiteral("Counts what each app sends and receives, never what's in it.");
        break;
    }
    // Waiting is the only state with a button. Every other state gets the switch: it is on only
    // for On and disabled only for Unavailable, so Off shows an enabled switch that is off.
    if (facts.network == NetworkWatch::State::Waiting) {
        row.control = WatchControl::openNetworkSettings;
        row.controlTitle = QStringLiteral("Open Settings");
        row.hint = QStringLiteral("Opens System Settings, where macOS lists extensions waiting to be allowed");
    } else {
        row.control = WatchControl::networkSwitch;
        row.controlTitle = QStringLiteral("Network watch");
        row.switchOn = facts.network == NetworkWatch::State::On;
        row.switchEnabled = facts.network != NetworkWatch::State::Unavailable;
    }
    return row;
}

WatchRowContent loginRow(const WatchFacts &facts)
{
    WatchRowContent row;
    row.icon = QStringLiteral("power");
    row.title = QStringLiteral("Start at login");
    // Being installed decides both the detail and whether the switch can be flipped; whether it
    // shows on follows the login status alone.
    row.detail = facts.installed ? QStringLiteral("Snoops don't wait for you to open an app.") : NotInApplications;
    row.control = WatchControl::loginSwitch;
    row.controlTitle = QStringLiteral("Start at login");
    row.switchOn = facts.login == LoginItemStatus::enabled;
    row.switchEnabled = facts.installed;
    return row;
}

} // namespace

WatchRowContent watchRowContent(WatchItem item, const WatchFacts &facts)
{
    // Each watch item has its own row builder.
    switch (item) {
    case WatchItem::sensors:
        return sensorsRow(facts);
    case WatchItem::notifications:
        return notificationsRow(facts);
    case WatchItem::network:
        return networkRow(facts);
    case WatchItem::login:
        return loginRow(facts);
    }
    // Reached only for a value outside the enum; it gives a default row with a tag control.
    return {};
}

WatchControls::Kind watchControlKind(WatchControl control)
{
    // stateTag breaks out to the Tag return below; the three buttons and two switches return their
    // kinds directly.
    switch (control) {
    case WatchControl::stateTag:
        break;
    case WatchControl::turnOnNotifications:
    case WatchControl::openNotificationSettings:
    case WatchControl::openNetworkSettings:
        return WatchControls::Kind::Button;
    case WatchControl::networkSwitch:
    case WatchControl::loginSwitch:
        return WatchControls::Kind::Switch;
    }
    // Covers stateTag and any value outside the enum.
    return WatchControls::Kind::Tag;
}
