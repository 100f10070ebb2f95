// SPDX-License-Identifier: MIT
#pragma once

// The wall clock: seconds since 1970-01-01 00:00 UTC. A seam so that tests
// decide what time it is.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// The system's real-time clock, with sub-second precision.
class SystemClock final : public Clock
{
public:
    double now() const override;
};
