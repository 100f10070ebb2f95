// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "kit/slim_scroller_fade.h"

// Drives the slim scroll bar's knob: the bar feeds it its position and hover,
// the knob draws at knobAlpha.
class SlimScrollerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(double shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(double knobAlpha READ knobAlpha NOTIFY shownChanged)

public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    explicit SlimScrollerState(QObject *parent = nullptr);

    bool overlay() const { return m_fade.overlay(); }
    void setOverlay(bool overlay);
    double position() const { return m_position; }
    void setPosition(double position);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    double shown() const { return m_shown; }
    double knobAlpha() const { return SlimScrollerFade::knobAlpha(m_shown); }

    // Replaces the clock (tests drive time by hand, then call update()).
    void setClock(Clock clock);
    // Takes shown from the clock and arms the timer for the next change.
    void update();

signals:
    void overlayChanged();
    void positionChanged();
    void hoveredChanged();
    void shownChanged();

private:
    static constexpr int FrameMilliseconds = 16;

    Clock m_clock;
    SlimScrollerFade m_fade;
    QTimer m_timer;
    double m_position = 0;
    bool m_hovered = false;
    double m_shown = 0;
};
