// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

// The things the app needs switched on to do its job, in the order the
// windows list them.
enum class WatchItem {
    sensors,
    notifications,
    network,
    login,
};

inline const QList<WatchItem> AllWatchItems{WatchItem::sensors, WatchItem::notifications, WatchItem::network,
                                            WatchItem::login};
