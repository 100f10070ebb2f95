// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// When the slim scroll bar's knob shows: `shown` from 0 (hidden) to 1. In the
// overlay style the knob appears on every change of position and while the
// pointer is over the bar, and fades out a second after the last change; in
// the legacy style it always shows. Times are seconds on a monotonic clock,
// passed in so the rules run under a test clock.
class SlimScrollerFade final
{
public:
    static constexpr double FadeDelaySeconds = 1.0;
    static constexpr double FadeDurationSeconds = 0.3;
    static constexpr double KnobAlphaFactor = 0.55;

    // Overlay starts hidden, legacy shown; either way any pending fade ends.
    void setOverlay(bool overlay);
    bool overlay() const { return m_overlay; }

    // Shows the knob and restarts the wait when the value really changed
    // (a value that is not a number always counts as a change).
    void valueChanged(double now, double oldValue, double newValue);
    void pointerEntered(double now);
    void pointerExited(double now);

    double shown(double now) const;
    // The next time shown() changes by itself, or none when it stays put.
    std::optional<double> nextChange(double now) const;

    static double knobAlpha(double shown) { return shown * KnobAlphaFactor; }

private:
    void reveal(double now, bool scheduleFade);

    bool m_overlay = false;
    bool m_hovered = false;
    double m_shown = 1;
    std::optional<double> m_fadeStart;
};
