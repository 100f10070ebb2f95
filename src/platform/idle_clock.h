// SPDX-License-Identifier: MIT
#pragma once

// Seconds since the last keyboard, pointer or other input of the user's
// session. A service that cannot say answers 0: the user counts as present.
class IdleClock
{
public:
    virtual ~IdleClock() = default;
    virtual double secondsSinceInput() = 0;
};
