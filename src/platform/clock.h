// SPDX-License-Identifier: MIT
#pragma once

// The wall clock: seconds since 1970-01-01 00:00 UTC. A seam so that tests
// decide what time it is.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Seconds from an arbitrary start that only ever move forward, at the
    // pace of real time (time asleep included), whatever is done to the
    // wall clock: measures spans across a step of the wall clock.
    virtual double monotonic() const = 0;
};

// The system's real-time clock, with sub-second precision.
class SystemClock final : public Clock
{
public:
    double now() const override;
    double monotonic() const override;
};
