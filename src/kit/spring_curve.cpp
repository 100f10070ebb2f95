// SPDX-License-Identifier: MIT
#include "kit/spring_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double SettleFraction = 1e-3;

double naturalFrequency(double response)
{
    // The minimum response of 1e-6 keeps the division finite; response 0.5 gives omega about 12.57
    // rad/s.
    return 2 * std::numbers::pi / std::max(response, 1e-6);
}

} // namespace

double SpringCurve::progress(double seconds, double response, double dampingFraction)
{
    // Zero, negative and NaN times all give 0.
    if (!(seconds > 0))
        return 0;
    const double omega = naturalFrequency(response);
    // Damping above 1 is treated as critical, so only the two formulas below exist.
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double SpringCurve::settleSeconds(double response, double dampingFraction)
{
    // The 0.05 floor keeps zeta times omega above zero; an undamped spring would give an infinite
    // settle time.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    const double omega = naturalFrequency(response);
    if (zeta >= 1) {
        // (1 + wt) e^-wt falls below the fraction a little after ln(1/f)/w.
        double t = -std::log(SettleFraction) / omega;
        while (std::exp(-omega * t) * (1 + omega * t) > SettleFraction)
            t *= 1.1;
        return t;
    }
    // The underdamped response stays within the envelope e^-zwt / sqrt(1 - z^2).
    const double amplitude = 1 / std::sqrt(1 - zeta * zeta);
    // Example: zeta 0.5 and response 1 give amplitude 1.1547, ln(1154.7) ≈ 7.05, divided by 3.14 ≈
    // 2.24 s.
    return std::log(amplitude / SettleFraction) / (zeta * omega);
}
