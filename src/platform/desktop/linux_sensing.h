// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/audio_input.h"
#include "platform/camera_input.h"
#include "platform/clock.h"
#include "platform/idle_clock.h"
#include "platform/session_events.h"

// The Linux sensing services a composition root hands to the sensor monitor:
// the sound servers and sound cards, PipeWire's cameras, the video device
// nodes, the session's idle time, and the login manager's and screen savers'
// lock and sleep.
struct LinuxSensing
{
    std::unique_ptr<AudioInput> audioInput;
    std::unique_ptr<CameraInput> cameraInput;
    std::unique_ptr<IdleClock> idleClock;
    std::unique_ptr<SessionEvents> sessionEvents;

    // On the real system's buses, display and trees; clock outlives the result.
    static LinuxSensing make(const Clock &clock);
};
