// SPDX-License-Identifier: MIT
#include "kit/slim_scroller_state.h"

#include <cmath>
#include <utility>

#include <QElapsedTimer>

namespace {

double monotonicSeconds()
{
    // The static timer starts on the first call and is shared by every instance, so all read
    // seconds from one origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

SlimScrollerState::SlimScrollerState(QObject *parent)
    : QObject(parent)
    , m_clock(monotonicSeconds)
{
    // Single-shot because update() re-arms it each time with the next wait.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SlimScrollerState::update);
    // Installed with the overlay style: hidden until the first change.
    m_fade.setOverlay(true);
    // The initial m_shown is 0, matching the hidden overlay, so this arms nothing and emits no
    // signal.
    update();
}

void SlimScrollerState::setOverlay(bool overlay)
{
    // Compared before setOverlay, because that call changes the value it is compared with.
    const bool changed = overlay != m_fade.overlay();
    // Setting the style again resets the knob even when it is the same style.
    m_fade.setOverlay(overlay);
    update();
    if (changed)
        emit overlayChanged();
}

void SlimScrollerState::setPosition(double position)
{
    const double old = m_position;
    m_position = position;
    m_fade.valueChanged(m_clock(), old, position);
    update();
    // NaN never equals itself, so without the second test NaN to NaN would emit; the fade still
    // counts it as a change.
    if (old != position && !(std::isnan(old) && std::isnan(position)))
        emit positionChanged();
}

void SlimScrollerState::setHovered(bool hovered)
{
    // A repeated hover value returns early, so it never restarts the fade.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        m_fade.pointerEntered(m_clock());
    else
        m_fade.pointerExited(m_clock());
    update();
    emit hoveredChanged();
}

void SlimScrollerState::setClock(Clock clock)
{
    m_clock = std::move(clock);
    update();
}

void SlimScrollerState::update()
{
    // One clock reading serves both shown() and nextChange(), so the value and the wait agree.
    const double now = m_clock();
    const double shown = m_fade.shown(now);
    if (shown != m_shown) {
        m_shown = shown;
        emit shownChanged();
    }
    const std::optional<double> next = m_fade.nextChange(now);
    if (!next) {
        m_timer.stop();
        return;
    }
    const double waitMilliseconds = (*next - now) * 1000;
    // Example: a change 0.9995 s away is 999.5 ms, rounded up to 1000. During a fade the next
    // change is `now`, so the wait is 0 and the 16 ms frame period is used instead.
    m_timer.start(waitMilliseconds > 0 ? int(std::ceil(waitMilliseconds)) : FrameMilliseconds);
}
