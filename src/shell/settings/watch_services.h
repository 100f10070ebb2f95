// SPDX-License-Identifier: MIT
#pragma once

class LoginItem;
class NetworkWatch;
class NotificationCenter;
class Workspace;

// What the watch rows read and change besides the monitor. Every reference
// must outlive the rows.
struct WatchServices
{
    NotificationCenter &notifications;
    LoginItem &loginItem;
    Workspace &workspace;
    // The monitor's network watch; null when there is none.
    NetworkWatch *network = nullptr;
    // The app runs from its install prefix (isUnderPrefix).
    bool installed = false;
};
