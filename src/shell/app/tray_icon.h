// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QRect>

class MenuBarLabel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class UpdateChecks;
class WindowActions;

// The app's place in the panel: a StatusNotifierItem where a watcher runs,
// an XEmbed icon otherwise. Shows the label's eyes, says its text as the
// tooltip, and holds the app's few commands in its context menu.
class TrayIcon final : public QObject
{
    Q_OBJECT

public:
    TrayIcon(MenuBarLabel &label, UpdateChecks &updates, WindowActions &windows, QObject *parent = nullptr);
    ~TrayIcon() override;

    void show();
    // The icon on screen; invalid when the tray does not say.
    QRect geometry() const;
    QString toolTip() const;
    QMenu *menu() const { return m_menu; }

signals:
    // A plain click on the icon: the popover opens or closes.
    void activated();

private:
    void redraw();

    MenuBarLabel &m_label;
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
};
