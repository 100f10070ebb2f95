// SPDX-License-Identifier: MIT
#pragma once

#include "platform/camera_input.h"

// A camera whose state the test sets; counts how often it was asked.
class FakeCameraInput final : public CameraInput
{
public:
    bool isRunning() override
    {
        ++asked;
        return running;
    }

    bool running = false;
    int asked = 0;
};
