// SPDX-License-Identifier: MIT
#pragma once

#include "platform/idle_clock.h"

// Input idle time set by the test.
class FakeIdleClock final : public IdleClock
{
public:
    double secondsSinceInput() override { return seconds; }

    double seconds = 0;
};
