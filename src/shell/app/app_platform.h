// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class Clock;
class Defaults;
class SensorMonitor;
class Store;
class UpdateChecks;

// What the app takes from the platform. The composition root makes it, and
// only in the one process that runs the app: a second launch never does.
class AppPlatform
{
public:
    virtual ~AppPlatform() = default;

    virtual Defaults &defaults() = 0;
    virtual Clock &clock() = 0;
    // The updater, made before anything else of the app.
    virtual std::unique_ptr<UpdateChecks> makeUpdates() = 0;
    // The monitor over the store (null when it did not open), with network
    // watch on.
    virtual std::unique_ptr<SensorMonitor> makeMonitor(Store *store) = 0;
};
