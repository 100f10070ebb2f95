// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/audio_input.h"

// An audio input whose state the test sets; counts how often it was asked
// and can run a probe each time.
class FakeAudioInput final : public AudioInput
{
public:
    bool isRunning() override
    {
        ++asked;
        if (onAsk)
            onAsk();
        return running;
    }

    bool running = false;
    int asked = 0;
    // Runs at every question, before the answer.
    std::function<void()> onAsk;
};
