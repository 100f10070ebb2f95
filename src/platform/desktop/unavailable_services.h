// SPDX-License-Identifier: MIT
#pragma once

#include "platform/audio_input.h"
#include "platform/camera_input.h"
#include "platform/idle_clock.h"
#include "platform/session_events.h"

// Stand-ins for the services this build has no way to reach: each says so
// once, at info level, when it is made, and then reports nothing.

class UnavailableAudioInput final : public AudioInput
{
public:
    UnavailableAudioInput();
    bool isRunning() override { return false; }
};

class UnavailableCameraInput final : public CameraInput
{
public:
    UnavailableCameraInput();
    bool isRunning() override { return false; }
};

class UnavailableIdleClock final : public IdleClock
{
public:
    UnavailableIdleClock();
    double secondsSinceInput() override { return 0; }
};

class UnavailableSessionEvents final : public SessionEvents
{
    Q_OBJECT

public:
    explicit UnavailableSessionEvents(QObject *parent = nullptr);
};
