// SPDX-License-Identifier: MIT
#include "platform/desktop/unavailable_services.h"

#include "platform/log.h"

UnavailableAudioInput::UnavailableAudioInput()
{
    // Each construction logs this once in the monitor category; afterwards isRunning always
    // answers false.
    qCInfo(lcMonitor, "Microphone check unavailable: no microphone use is recorded");
}

UnavailableCameraInput::UnavailableCameraInput()
{
    qCInfo(lcMonitor, "Camera check unavailable: no camera use is recorded");
}

UnavailableIdleClock::UnavailableIdleClock()
{
    // With secondsSinceInput always 0, the user never looks idle.
    qCInfo(lcMonitor, "Input idle time unavailable: the user counts as present");
}

UnavailableSessionEvents::UnavailableSessionEvents(QObject *parent)
    : SessionEvents(parent)
{
    // Apart from this message the class adds nothing to SessionEvents.
    qCInfo(lcMonitor, "Lock and sleep events unavailable");
}
