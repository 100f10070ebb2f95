// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include <QString>

#include "shell/settings/watch_services.h"

class Clock;
class Defaults;
class NotificationCenter;
class SavePanel;
class SensorMonitor;
class Store;

// What the app takes from the platform. The composition root makes it, and
// only in the one process that runs the app: a second launch never does.
class AppPlatform
{
public:
    virtual ~AppPlatform() = default;

    virtual Defaults &defaults() = 0;
    virtual Clock &clock() = 0;
    virtual NotificationCenter &notifications() = 0;
    // The save dialog of the Timeline's export.
    virtual SavePanel &savePanel() = 0;
    // What the watch rows of Settings and Welcome read and change; its
    // network watch is the monitor's, so ask after makeMonitor.
    virtual WatchServices watchServices() = 0;
    // The build's Info.plist, which says whether and where the app updates.
    virtual QString infoPlistPath() = 0;
    // The monitor over the store (null when it did not open), with network
    // watch on.
    virtual std::unique_ptr<SensorMonitor> makeMonitor(Store *store) = 0;
};
