// SPDX-License-Identifier: MIT
#pragma once

// Whether some camera is running for some program right now.
// Asked on every tick, so an answer must come at once; anything that cannot
// be asked counts as not running.
class CameraInput
{
public:
    virtual ~CameraInput() = default;
    virtual bool isRunning() = 0;
};
