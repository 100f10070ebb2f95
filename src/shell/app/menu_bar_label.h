// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QObject>

#include "shell/app/menu_bar_image.h"

class Defaults;
class SensorMonitor;
class WindowActions;

// The tray's label: keeps the eyes in step with the monitor's live apps and
// carries out the windows the monitor asks for.
class MenuBarLabel final : public QObject
{
    Q_OBJECT

public:
    MenuBarLabel(SensorMonitor &monitor, Defaults &defaults, WindowActions &windows, const QColor &templateInk,
                 QObject *parent = nullptr);

    const MenuBarImage &image() const { return m_image; }

    // The label's first appearance, once per launch: a user not yet
    // onboarded gets the Welcome window.
    void appear();

    // Idle eyes in the application palette's text colour from now on,
    // redrawn whenever the palette or the theme changes.
    void followApplicationPalette();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The picture changed: its state text, or the ink of the idle eyes.
    void imageChanged();

private:
    void redraw(bool always = false);
    void carryOutRequest();

    SensorMonitor &m_monitor;
    Defaults &m_defaults;
    WindowActions &m_windows;
    QColor m_templateInk;
    MenuBarImage m_image;
};
