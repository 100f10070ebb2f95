// SPDX-License-Identifier: MIT
#include "shell/app/tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QMenu>

#include "shell/app/dbus_menu.h"
#include "shell/app/menu_bar_label.h"
#include "shell/app/status_notifier_item.h"
#include "shell/base/update_checks.h"
#include "shell/base/window_actions.h"

TrayIcon::TrayIcon(MenuBarLabel &label, UpdateChecks &updates, WindowActions &windows, const QDBusConnection &bus,
                   QObject *parent)
    : QObject(parent)
    , m_label(label)
    , m_menu(new QMenu)
    , m_exportedMenu(new DBusMenuExporter(bus, *m_menu))
    , m_item(new StatusNotifierItem(bus, QStringLiteral("Kivimo"), this))
{
    QAction *check = m_menu->addAction(QStringLiteral("Check for Updates…"));
    // Fixed for the run: a build either carries the update key or not.
    check->setEnabled(updates.isOn());
    connect(check, &QAction::triggered, this, [&updates]() { updates.checkNow(); });
    connect(m_menu->addAction(QStringLiteral("Settings…")), &QAction::triggered, this,
            [&windows]() { windows.openWindow(QStringLiteral("settings")); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Quit Kivimo")), &QAction::triggered, this,
            [&windows]() { windows.quit(); });

    // The install layout: <root>/bin/kivimo, the symbolic eyes under <root>/share/icons.
    m_item->setIconThemePath(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons")));
    connect(m_item, &StatusNotifierItem::activated, this, &TrayIcon::activated);
    connect(m_item, &StatusNotifierItem::contextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(at.isNull() ? QCursor::pos() : at); });
    connect(m_item, &StatusNotifierItem::registeredChanged, this, &TrayIcon::inTrayChanged);
    connect(&m_label, &MenuBarLabel::imageChanged, this, &TrayIcon::redraw);
    redraw();
}

TrayIcon::~TrayIcon()
{
    // The export watches the menu: it goes first.
    delete m_exportedMenu;
    delete m_menu;
}

void TrayIcon::show()
{
    // Hosts read the item's menu path once, as they take it.
    if (m_exportedMenu->start())
        m_item->setMenuPath(QString::fromLatin1(DBusMenuExporter::MenuPath));
    m_item->start();
}

bool TrayIcon::isInTray() const
{
    return m_item->isRegistered();
}

QString TrayIcon::toolTip() const
{
    return m_item->toolTip();
}

QString TrayIcon::iconName() const
{
    return m_item->iconName();
}

void TrayIcon::redraw()
{
    const MenuBarImage &image = m_label.image();
    // A host that finds a name draws it and ignores the pictures; one that
    // cannot find it (lxqt-panel looks in the icon theme, and for PNG files
    // only under the item's theme path) draws nothing at all. So the name
    // goes only where the theme's own lookup finds it, as for an installed
    // copy; elsewhere, as for one run from its build tree, the pictures do.
    const bool named = !image.iconName.isEmpty() && QIcon::hasThemeIcon(image.iconName);
    m_item->setIcon(named ? image.iconName : QString(), image.icon);
    m_item->setToolTip(image.accessibilityText);
}
