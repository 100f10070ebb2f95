// SPDX-License-Identifier: MIT
#include "kit/spring_curve.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Shared spring settings; a damping fraction below 1 makes the spring underdamped.
constexpr double Response = 0.15;
constexpr double Damping = 0.85;

// Progress is 0 at t = 0 and at any earlier time. settleSeconds falls between 0.1 and 0.4 s, and
// progress there is within 1e-3 of 1.
TEST(SpringCurve, StartsAtZeroAndSettlesAtOne)
{
    EXPECT_EQ(SpringCurve::progress(0, Response, Damping), 0);
    EXPECT_EQ(SpringCurve::progress(-1, Response, Damping), 0);
    const double settle = SpringCurve::settleSeconds(Response, Damping);
    EXPECT_GT(settle, 0.1);
    EXPECT_LT(settle, 0.4);
    EXPECT_NEAR(SpringCurve::progress(settle, Response, Damping), 1, 1e-3);
}

TEST(SpringCurve, UnderdampedSpringOvershootsSlightly)
{
    // Damping fraction 0.85 overshoots by exp(-pi * 0.85 / sqrt(1 - 0.85^2)), about 0.6 %.
    double peak = 0;
    // Samples every millisecond for half a second to find the highest point the spring reaches.
    for (double t = 0; t < 0.5; t += 0.001)
        peak = std::max(peak, SpringCurve::progress(t, Response, Damping));
    EXPECT_NEAR(peak, 1.0063, 0.0005);
    // Halfway there well within the response time.
    EXPECT_GT(SpringCurve::progress(Response / 3, Response, Damping), 0.5);
}

// At damping 1, sampled every 5 ms for a second, progress never goes above 1.
TEST(SpringCurve, CriticalSpringNeverOvershoots)
{
    for (double t = 0; t < 1; t += 0.005)
        EXPECT_LE(SpringCurve::progress(t, Response, 1), 1.0);
    EXPECT_NEAR(SpringCurve::progress(SpringCurve::settleSeconds(Response, 1), Response, 1), 1, 1e-3);
}

} // namespace
