// SPDX-License-Identifier: MIT
#pragma once

// Whether some program is recording from an audio input right now.
// Asked on every tick, so an answer must come at once, without waiting on a
// server; anything that cannot be asked counts as not running.
class AudioInput
{
public:
    virtual ~AudioInput() = default;
    virtual bool isRunning() = 0;
};
