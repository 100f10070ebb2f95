// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QObject>

#include "shell/base/window_actions.h"

class AppPlatform;
class AwayModel;
class DatabaseLock;
class MenuBarLabel;
class MenuModel;
class SettingsModel;
class StoreReader;
class TimelineWindowModel;
class WelcomeModel;
class Notifier;
class QNetworkAccessManager;
class Updates;
class UpdateModel;
class Popover;
class QQmlEngine;
class SensorMonitor;
class SingleInstance;
class Store;
class TrayIcon;
class WindowController;

// The tray app: one per user; starts the updater, the fonts, the store and
// the monitor in that order, then shows the tray, the popover and the
// windows; quits once, with the monitor stopped first.
// It is also the windows' way to the window controller, which the views
// make only after the updater that already asks for windows.
class KivimoApp final : public QObject, public WindowActions
{
    Q_OBJECT

public:
    // How long a tray has to take the item before the popover stands as an
    // ordinary window.
    static constexpr int TrayGraceMs = 2000;

    using PlatformFactory = std::function<std::unique_ptr<AppPlatform>()>;

    // sessionBus: where the app claims its name and shows its tray item, a
    // disconnected one for none. The platform is made only when this process
    // turns out to be the app.
    KivimoApp(QDBusConnection sessionBus, PlatformFactory makePlatform, QObject *parent = nullptr);
    ~KivimoApp() override;

    // Names the running application and keeps it alive with no window open.
    static void prepareApplication();

    // Looks for a running app on the session bus: hands over to it and
    // exits 0, or starts. Returns at once; the event loop does the rest.
    void launch();
    // Quit and termination: the monitor stops, once, then the loop ends with 0.
    void quit() override;

    void showPopover();

    void openWindow(const QString &id) override;
    void closeWindow(const QString &id) override;

    // Null or unset before the start.
    SensorMonitor *monitor() const { return m_monitor.get(); }
    Store *store() const { return m_store.get(); }
    WindowController *windows() const { return m_windows.get(); }
    Popover *popover() const { return m_popover.get(); }

signals:
    void started();

private:
    void start();
    // The windows and the popover's content, by id.
    void declareScenes();
    void stopMonitor();
    // The popover is a popup by the icon while a tray holds it, an ordinary
    // window otherwise.
    void trayChanged(bool inTray);

    QDBusConnection m_sessionBus;
    PlatformFactory m_makePlatform;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<AppPlatform> m_platform;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<Notifier> m_updateNotifier;
    std::unique_ptr<Updates> m_updates;
    std::unique_ptr<DatabaseLock> m_databaseLock;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<SensorMonitor> m_monitor;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<WindowController> m_windows;
    // The windows' view models, made with the views and gone after them.
    std::unique_ptr<StoreReader> m_reader;
    std::unique_ptr<UpdateModel> m_updateView;
    std::unique_ptr<MenuModel> m_menu;
    std::unique_ptr<AwayModel> m_away;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<WelcomeModel> m_welcome;
    std::unique_ptr<TimelineWindowModel> m_timeline;
    std::unique_ptr<Popover> m_popover;
    std::unique_ptr<MenuBarLabel> m_label;
    std::unique_ptr<TrayIcon> m_tray;
    bool m_stopped = false;
};
