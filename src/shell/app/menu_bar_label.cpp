// SPDX-License-Identifier: MIT
#include "shell/app/menu_bar_label.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "core/monitor/sensor_monitor.h"
#include "platform/defaults.h"
#include "shell/base/window_actions.h"

// The image is built here, so image() is valid before the monitor first reports a change.
MenuBarLabel::MenuBarLabel(SensorMonitor &monitor, Defaults &defaults, WindowActions &windows,
                           const QColor &templateInk, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_defaults(defaults)
    , m_windows(windows)
    , m_templateInk(templateInk)
    , m_image(menuBarImage(monitor.live(), templateInk))
{
    // A plain redraw compares only the state text, so a change of live apps that keeps the same
    // text emits nothing.
    connect(&m_monitor, &SensorMonitor::liveChanged, this, [this]() { redraw(); });
    connect(&m_monitor, &SensorMonitor::openRequestChanged, this, &MenuBarLabel::carryOutRequest);
}

void MenuBarLabel::appear()
{
    if (!m_defaults.boolean(QStringLiteral("onboarded")))
        m_windows.openWindow(QStringLiteral("welcome"));
}

void MenuBarLabel::followApplicationPalette()
{
    qApp->installEventFilter(this);
    m_templateInk = QGuiApplication::palette().color(QPalette::WindowText);
    // Forced, because a new ink leaves the state text unchanged and the comparison in redraw would
    // drop it.
    redraw(true);
}

bool MenuBarLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
        // Palette and theme events that keep the same text colour cause no redraw.
        if (ink != m_templateInk) {
            m_templateInk = ink;
            redraw(true);
        }
    }
    // Never swallows the event; other receivers still get it.
    return QObject::eventFilter(watched, event);
}

void MenuBarLabel::redraw(bool always)
{
    MenuBarImage image = menuBarImage(m_monitor.live(), m_templateInk);
    if (!always && image.stateText == m_image.stateText)
        return;
    m_image = std::move(image);
    emit imageChanged();
}

void MenuBarLabel::carryOutRequest()
{
    const QString id = m_monitor.openRequest();
    // An empty id means nothing is asked for.
    if (id.isEmpty())
        return;
    // Cleared first: the open below may run code that asks again.
    m_monitor.setOpenRequest(QString());
    m_windows.openWindow(id);
}
