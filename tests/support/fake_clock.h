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
    // Moves along with the wall time the test sets, except for steps.
    double monotonic() const override { return time - stepped; }
    void advance(double seconds) { time += seconds; }
    // A jump of the wall clock alone, as a wrong date or a bad time source makes.
    void step(double seconds)
    {
        time += seconds;
        stepped += seconds;
    }

    double time = 0;
    double stepped = 0;
};
