// SPDX-License-Identifier: MIT
#pragma once

// What the windows need of the app's updater: whether this build can update
// at all, its daily check, and a check on demand.
class UpdateChecks
{
public:
    virtual ~UpdateChecks() = default;

    // Fixed at launch: true only when the build carries an update public key.
    virtual bool isOn() const = 0;
    // The user's setting for the automatic daily check.
    virtual bool checksDaily() const = 0;
    virtual void setChecksDaily(bool on) = 0;
    // Brings the app forward and looks for a newer version now.
    virtual void checkNow() = 0;
};
