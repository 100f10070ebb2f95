// SPDX-License-Identifier: MIT
#include "kit/slim_scroller_fade.h"

#include <algorithm>
#include <cmath>

void SlimScrollerFade::setOverlay(bool overlay)
{
    m_overlay = overlay;
    // Clearing the pending fade first means switching style mid-fade never leaves a stale start
    // time; overlay then starts at 0 and legacy at 1.
    m_fadeStart.reset();
    m_shown = overlay ? 0 : 1;
}

void SlimScrollerFade::valueChanged(double now, double oldValue, double newValue)
{
    // A repeated value, such as 0.4 to 0.4, neither reveals the knob nor restarts the wait.
    if (oldValue != newValue || std::isnan(oldValue) || std::isnan(newValue))
        reveal(now, true);
}

void SlimScrollerFade::pointerEntered(double now)
{
    m_hovered = true;
    // Entering shows the knob without scheduling a fade, so it stays while hovered.
    reveal(now, false);
}

void SlimScrollerFade::pointerExited(double now)
{
    m_hovered = false;
    reveal(now, true);
}

void SlimScrollerFade::reveal(double now, bool scheduleFade)
{
    m_fadeStart.reset();
    m_shown = 1;
    // A scroll while the pointer rests on the bar must not fade the knob from
    // under it; leaving the bar schedules the fade.
    if (!scheduleFade || !m_overlay || m_hovered)
        return;
    // The fade starts one second after the last reveal and runs 0.3 s.
    m_fadeStart = now + FadeDelaySeconds;
}

double SlimScrollerFade::shown(double now) const
{
    if (!m_fadeStart || now <= *m_fadeStart)
        return m_shown;
    if (now >= *m_fadeStart + FadeDurationSeconds)
        return 0;
    // Example: fade start 2.0 and now 2.15 give progress 0.5, so shown is half of m_shown.
    const double progress = (now - *m_fadeStart) / FadeDurationSeconds;
    return m_shown * std::max(0.0, 1.0 - progress);
}

std::optional<double> SlimScrollerFade::nextChange(double now) const
{
    if (!m_fadeStart || m_shown == 0)
        return std::nullopt;
    if (now < *m_fadeStart)
        return *m_fadeStart;
    // During the fade, returning `now` asks the caller to sample again at once, frame by frame.
    if (now < *m_fadeStart + FadeDurationSeconds)
        return now;
    return std::nullopt;
}
