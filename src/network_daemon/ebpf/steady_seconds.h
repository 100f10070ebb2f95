// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// Seconds on the clock that never steps, for the ages of names, programs and
// log lines.
inline double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
