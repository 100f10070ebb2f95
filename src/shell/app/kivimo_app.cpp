// SPDX-License-Identifier: MIT
#include "shell/app/kivimo_app.h"

#include <optional>

#include <QApplication>
#include <QCursor>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include "core/monitor/sensor_monitor.h"
#include "core/notify/notifier.h"
#include "core/store/store.h"
#include "core/store/store_reader.h"
#include "platform/posix/database_lock.h"
#include "platform/log.h"
#include "shell/menu/away_model.h"
#include "shell/menu/menu_model.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/welcome_model.h"
#include "timeline/window/timeline_window_model.h"
#include "kit/register_fonts.h"
#include "shell/app/app_platform.h"
#include "shell/app/menu_bar_label.h"
#include "shell/app/popover.h"
#include "shell/app/popover_position.h"
#include "shell/app/single_instance.h"
#include "shell/app/tray_icon.h"
#include "shell/app/window_controller.h"
#include "shell/updates/update_model.h"
#include "shell/updates/updates.h"

namespace {

std::optional<QPoint> pointerPosition()
{
    // A Wayland client learns where the pointer is only over its own windows.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::nullopt;
    return QCursor::pos();
}

} // namespace

KivimoApp::KivimoApp(QDBusConnection sessionBus, PlatformFactory makePlatform, QObject *parent)
    : QObject(parent)
    , m_sessionBus(std::move(sessionBus))
    , m_makePlatform(std::move(makePlatform))
{
    // Whoever ends the loop (the session manager too) gets the orderly stop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KivimoApp::stopMonitor);
}

KivimoApp::~KivimoApp()
{
    // The views go before the models they show.
    m_tray.reset();
    m_label.reset();
    m_popover.reset();
    m_windows.reset();
    m_timeline.reset();
    m_welcome.reset();
    m_settings.reset();
    m_away.reset();
    m_menu.reset();
    m_updateView.reset();
    m_reader.reset();
    m_engine.reset();
}

void KivimoApp::prepareApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kivimo"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivimo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVIMO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.kivimo.Kivimo"));
    // Closing a window never ends the app: it lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // Flat cards, text and small pictures: the CPU draws them in a few
    // milliseconds. A GPU scene graph would load the graphics driver (tens of
    // MiB, held for good) and compile its shaders on the popover's first
    // click, which then came a second or more after it; and it is what the
    // tests' pictures are drawn with. A backend the user names is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void KivimoApp::launch()
{
    m_instance = std::make_unique<SingleInstance>(m_sessionBus);
    connect(m_instance.get(), &SingleInstance::first, this, &KivimoApp::start);
    connect(m_instance.get(), &SingleInstance::alreadyRunning, this, &KivimoApp::quit);
    connect(m_instance.get(), &SingleInstance::showRequested, this, &KivimoApp::showPopover);
    m_instance->claim();
}

void KivimoApp::start()
{
    if (m_stopped)
        return;
    // The database is the user's, not the session's: a second session of
    // the same user finds the first copy here, whatever its bus says.
    m_databaseLock = DatabaseLock::take(Store::location());
    if (!m_databaseLock) {
        qCInfo(lcApp).noquote() << QStringLiteral("Kivimo already runs for this database; this copy quits");
        quit();
        return;
    }
    m_platform = m_makePlatform();
    m_network = std::make_unique<QNetworkAccessManager>();
    // Posts the update reminder only; the monitor's notifier takes the clicks.
    m_updateNotifier =
        std::make_unique<Notifier>(m_platform->notifications(), m_platform->defaults(), m_platform->clock());
    m_updates =
        std::make_unique<Updates>(m_platform->defaults(), *m_updateNotifier, *this, m_platform->clock(), *m_network,
                                  m_platform->infoPlistPath(), QCoreApplication::applicationVersion());
    // The kit reads the installed families once, on its first use.
    registerFonts();
    // Without a store the app still runs; nothing is then recorded.
    m_store = Store::open(Store::location());
    m_monitor = m_platform->makeMonitor(m_store.get());
    m_monitor->start();

    m_engine = std::make_unique<QQmlEngine>();
    m_windows = std::make_unique<WindowController>(*m_engine);
    connect(m_windows.get(), &WindowController::quitRequested, this, &KivimoApp::quit);
    m_popover = std::make_unique<Popover>(*m_engine);
    // A window that opens takes over from the popover, unless the popover is
    // the app's one way in.
    connect(m_windows.get(), &WindowController::windowOpened, this, [this]() {
        if (!m_popover->isOrdinaryWindow())
            m_popover->hide();
    });
    declareScenes();

    m_label = std::make_unique<MenuBarLabel>(*m_monitor, m_platform->defaults(), *m_windows,
                                             QGuiApplication::palette().color(QPalette::WindowText));
    m_label->followApplicationPalette();
    m_tray = std::make_unique<TrayIcon>(*m_label, *m_updates, *m_windows, m_sessionBus);
    connect(m_tray.get(), &TrayIcon::activated, this,
            [this](const QPoint &at) { m_popover->toggle(popoverAnchor(at, pointerPosition())); });
    connect(m_tray.get(), &TrayIcon::inTrayChanged, this, &KivimoApp::trayChanged);
    // Nowhere to click until a tray takes the item.
    m_popover->setOrdinaryWindow(true);
    m_tray->show();
    trayChanged(false);
    m_label->appear();
    emit started();
}

void KivimoApp::trayChanged(bool inTray)
{
    if (inTray) {
        if (m_popover->isOrdinaryWindow()) {
            m_popover->hide();
            m_popover->setOrdinaryWindow(false);
        }
        return;
    }
    m_popover->setOrdinaryWindow(true);
    // A panel starting with the session, or starting again, takes the item
    // within moments: only a tray that stays away leaves the popover standing
    // as an ordinary window.
    QTimer::singleShot(TrayGraceMs, this, [this]() {
        if (m_tray && !m_tray->isInTray() && !m_stopped)
            m_popover->show(QRect());
    });
}

void KivimoApp::showPopover()
{
    if (m_popover)
        m_popover->show(QRect());
}

void KivimoApp::openWindow(const QString &id)
{
    if (m_windows)
        m_windows->openWindow(id);
}

void KivimoApp::closeWindow(const QString &id)
{
    if (m_windows)
        m_windows->closeWindow(id);
}

void KivimoApp::quit()
{
    stopMonitor();
    QCoreApplication::exit(0);
}

void KivimoApp::stopMonitor()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_monitor)
        m_monitor->stop();
}
