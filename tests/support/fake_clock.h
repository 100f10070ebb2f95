// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clock.h"

// A clock that stands still until the test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 0)
        : time(start)
    {
    }

    double now() const override { return time; }
    void advance(double seconds) { time += seconds; }

    double time = 0;
};
