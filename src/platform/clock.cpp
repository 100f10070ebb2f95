// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <chrono>
#include <ctime>

double SystemClock::now() const
{
    using namespace std::chrono;
    // Steps along with any change to the system time, unlike monotonic().
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const
{
#ifdef CLOCK_BOOTTIME
    // Unlike CLOCK_MONOTONIC it goes on while the machine sleeps.
    timespec t{};
    // Where CLOCK_BOOTTIME is not defined or the call fails, steady_clock is used instead. The two
    // need not count from the same start, so their readings are not comparable.
    if (clock_gettime(CLOCK_BOOTTIME, &t) == 0)
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
#endif
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
