// SPDX-License-Identifier: MIT
#include "shell/app/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/app/menu_bar_label.h"
#include "shell/base/update_checks.h"
#include "shell/base/window_actions.h"

TrayIcon::TrayIcon(MenuBarLabel &label, UpdateChecks &updates, WindowActions &windows, QObject *parent)
    : QObject(parent)
    , m_label(label)
    , m_menu(new QMenu)
    , m_icon(new QSystemTrayIcon(this))
{
    QAction *check = m_menu->addAction(QStringLiteral("Check for Updates…"));
    // Fixed for the run: a build either carries the update key or not.
    check->setEnabled(updates.isOn());
    connect(check, &QAction::triggered, this, [&updates]() { updates.checkNow(); });
    connect(m_menu->addAction(QStringLiteral("Settings…")), &QAction::triggered, this,
            [&windows]() { windows.openWindow(QStringLiteral("settings")); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Quit Kivimo")), &QAction::triggered, this, [&windows]() { windows.quit(); });
    m_icon->setContextMenu(m_menu);

    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit activated();
    });
    connect(&m_label, &MenuBarLabel::imageChanged, this, &TrayIcon::redraw);
    redraw();
}

TrayIcon::~TrayIcon()
{
    delete m_icon;
    delete m_menu;
}

void TrayIcon::show()
{
    m_icon->show();
}

QRect TrayIcon::geometry() const
{
    return m_icon->geometry();
}

QString TrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

void TrayIcon::redraw()
{
    const MenuBarImage &image = m_label.image();
    m_icon->setIcon(image.icon);
    m_icon->setToolTip(image.accessibilityText);
}
