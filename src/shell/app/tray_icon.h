// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPoint>

class DBusMenuExporter;
class MenuBarLabel;
class QMenu;
class StatusNotifierItem;
class UpdateChecks;
class WindowActions;

// The app's place in the panel: a StatusNotifierItem, taken by the panel's
// tray whenever one is there, at the start or later. Shows the label's eyes,
// says its text as the tooltip, and holds the app's few commands in its
// context menu: exported for hosts that draw an item's menu themselves, and
// shown here for those that ask for it.
class TrayIcon final : public QObject
{
    Q_OBJECT

public:
    TrayIcon(MenuBarLabel &label, UpdateChecks &updates, WindowActions &windows, const QDBusConnection &bus,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    // Puts the item on the bus; it shows once a tray takes it.
    void show();
    // Whether a tray took the item.
    bool isInTray() const;
    QString toolTip() const;
    QString iconName() const;
    QMenu *menu() const { return m_menu; }

signals:
    // A plain click on the icon, where the tray says it was (a null point
    // when it does not): the popover opens or closes.
    void activated(const QPoint &at);
    void inTrayChanged(bool inTray);

private:
    void redraw();

    MenuBarLabel &m_label;
    QMenu *m_menu = nullptr;
    DBusMenuExporter *m_exportedMenu = nullptr;
    StatusNotifierItem *m_item = nullptr;
};
