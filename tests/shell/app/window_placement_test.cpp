// SPDX-License-Identifier: MIT
#include <memory>

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "desktop_session.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "platform/save_panel.h"
#include "platform/session_events.h"
#include "shell/app/app_platform.h"
#include "shell/app/kivimo_app.h"
#include "shell/app/window_controller.h"
#include "support/event_loop.h"
#include "support/fake_audio_input.h"
#include "support/fake_camera_input.h"
#include "support/fake_clock.h"
#include "support/fake_idle_clock.h"
#include "support/fake_line_stream.h"
#include "support/fake_notification_center.h"
#include "support/fake_user_groups.h"
#include "support/memory_bundle.h"
#include "support/memory_defaults.h"
#include "support/memory_workspace.h"
#include "support/sensor_monitor_probe.h"

extern DesktopSession *desktop;

namespace {

// These tests never export: a dialog that is never shown.
class UnusedSavePanel final : public SavePanel
{
public:
    void ask(const QString &, const QString &, const QString &) override {}
};

// The app's platform over doubles of everything but the windows.
class TestPlatform final : public AppPlatform
{
public:
    explicit TestPlatform(FakeClock &clock)
        : m_clock(clock)
    {
    }

    Defaults &defaults() override { return m_defaults; }
    Clock &clock() override { return m_clock; }
    NotificationCenter &notifications() override { return m_center; }
    WatchServices watchServices() override { return WatchServices{m_center, m_loginItem, m_workspace, nullptr, true}; }
    QString infoPlistPath() override { return {}; }
    SavePanel &savePanel() override { return m_savePanel; }
    std::unique_ptr<SensorMonitor> makeMonitor(Store *store) override
    {
        MonitorOptions options;
        options.logProgram = QStringLiteral("/nonexistent/kivimo-log");
        return std::make_unique<SensorMonitor>(
            store, nullptr,
            MonitorPlatform{m_defaults, m_clock, m_audio, m_camera, m_idle, m_session, m_center, m_bundles, m_workspace,
                            m_groups, m_streams, Calendar(QStringLiteral("Europe/Helsinki"), QStringLiteral("en_US"))},
            options);
    }

private:
    FakeClock &m_clock;
    MemoryDefaults m_defaults;
    FakeAudioInput m_audio;
    FakeCameraInput m_camera;
    FakeIdleClock m_idle;
    SessionEvents m_session;
    FakeNotificationCenter m_center;
    MemoryBundle m_bundles;
    MemoryWorkspace m_workspace;
    FakeUserGroups m_groups;
    FakeLineStreams m_streams;
    XdgAutostartLoginItem m_loginItem{QStringLiteral("/nonexistent/kivimo")};
    UnusedSavePanel m_savePanel;
};

class DesktopWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.time = QDateTime(QDate(2026, 3, 10), QTime(14, 30)).toSecsSinceEpoch();
        m_app = std::make_unique<KivimoApp>(QDBusConnection::sessionBus(),
                                            [this]() { return std::make_unique<TestPlatform>(m_clock); });
        bool started = false;
        QObject::connect(m_app.get(), &KivimoApp::started, [&]() { started = true; });
        m_app->launch();
        ASSERT_TRUE(waitUntil([&]() { return started; }, 20'000));
    }

    void TearDown() override { m_app.reset(); }

    // Four apps flagged while the computer was locked: the away window with four cards.
    void awayWithFourCards()
    {
        SensorMonitorProbe probe(*m_app->monitor());
        const Date locked = m_clock.time;
        probe.handleLock();
        Store &store = *m_app->store();
        for (int i = 0; i < 4; ++i) {
            const QString app = QStringLiteral("org.example.App%1").arg(i);
            const Date start = locked + 60 * (i + 1);
            const std::optional<qint64> id = store.appID(app, app, start);
            const std::optional<qint64> event = store.insertUseEvent(*id, i % 2 ? Sensor::camera : Sensor::mic, start,
                                                                     MacContext::locked, {FlagReason::lockedOrIdle});
            store.closeEvent(*event, start + 30);
        }
        m_clock.time = locked + 3600;
        probe.handleUnlock();
    }

    // The window on screen once its first frames are drawn.
    QQuickWindow *shown(const QString &id)
    {
        QQuickWindow *window = m_app->windows()->window(id);
        if (!window || !QTest::qWaitForWindowExposed(window, 20'000))
            return nullptr;
        QTest::qWait(300);
        return window;
    }

    FakeClock m_clock;
    std::unique_ptr<KivimoApp> m_app;
};

// The name the desktop shows for a window: its _NET_WM_NAME.
QString desktopTitle(QWindow *window)
{
    const ProgramResult xprop =
        runToEnd(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_NAME")}, 10'000);
    // _NET_WM_NAME(UTF8_STRING) = "Kivimo — Timeline"
    const QString line = QString::fromUtf8(xprop.output).trimmed();
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    if (xprop.exitCode != 0 || open < 0 || !line.endsWith(QLatin1Char('"')))
        return QStringLiteral("(none)");
    return line.mid(open + 1, line.size() - open - 2);
}

// The real scenes, sized to their settled content, whole on a small laptop
// screen and a larger one, and centred where the app may place windows.
TEST_F(DesktopWindows, EveryWindowOpensWholeAndCentred)
{
    awayWithFourCards();
    for (const QString &id :
         {QStringLiteral("welcome"), QStringLiteral("settings"), QStringLiteral("away"), QStringLiteral("timeline")}) {
        SCOPED_TRACE(id.toStdString());
        m_app->openWindow(id);
        QQuickWindow *window = shown(id);
        ASSERT_TRUE(window);
        const QRect area = window->screen()->availableGeometry();
        const QRect geometry = window->geometry();
        // Sized to its content: the size it settled at, no other.
        if (window->minimumHeight() == window->maximumHeight()) {
            EXPECT_EQ(window->height(), window->minimumHeight());
        }
        EXPECT_GE(window->width(), window->minimumWidth());
        EXPECT_GE(window->height(), window->minimumHeight());
        EXPECT_LE(window->width(), area.width());
        EXPECT_LE(window->height(), area.height());
        if (desktop->placesWindows()) {
            EXPECT_TRUE(area.contains(geometry))
                << geometry.x() << "," << geometry.y() << " " << geometry.width() << "x" << geometry.height();
            // weston's X window manager has been seen to place one of the
            // four by its own rule now and then: whole on screen, though.
            if (!desktop->isWayland()) {
                EXPECT_LE(std::abs(geometry.center().x() - area.center().x()), 1);
                EXPECT_LE(std::abs(geometry.center().y() - area.center().y()), 1);
            }
        }
        const QImage picture = window->grabWindow();
        picture.save(QStringLiteral(KIVIMO_APP_PICTURES "/desktop_%1_%2x%3%4.png")
                         .arg(id)
                         .arg(desktop->screen().width())
                         .arg(desktop->screen().height())
                         .arg(QLatin1Char('_') + desktop->name()));
        m_app->closeWindow(id);
    }
    // The Timeline's default size, reduced to fit a screen too small for it.
    QQuickWindow *timeline = m_app->windows()->window(QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    const QRect area = timeline->screen()->availableGeometry();
    EXPECT_EQ(timeline->size(), QSize(std::min(1280, area.width()), std::min(800, area.height())));
}

// The scenes draw in software: with every window drawn, no graphics driver
// is in the process, so none is unloaded at its end with memory still held.
TEST_F(DesktopWindows, EveryWindowDrawsWithoutTheGraphicsDriver)
{
    awayWithFourCards();
    for (const QString &id :
         {QStringLiteral("welcome"), QStringLiteral("settings"), QStringLiteral("away"), QStringLiteral("timeline")}) {
        m_app->openWindow(id);
        ASSERT_TRUE(shown(id)) << id.toStdString();
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList drivers;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray path = line.mid(line.indexOf('/'));
        const QByteArray file = path.mid(path.lastIndexOf('/') + 1);
        if (line.contains('/')
            && (file.startsWith("libEGL_") || file.startsWith("libGLX_") || file.startsWith("libgbm")
                || file.endsWith("_dri.so") || path.contains("/dri/") || path.contains("wayland-egl"))
            && !drivers.contains(QString::fromUtf8(path)))
            drivers.append(QString::fromUtf8(path));
    }
    EXPECT_TRUE(drivers.isEmpty()) << drivers.join(QLatin1Char(' ')).toStdString();
}

// The names the desktop shows are the windows' own titles, nothing appended.
TEST_F(DesktopWindows, TheDesktopShowsEachWindowsOwnTitle)
{
    if (!desktop->placesWindows())
        GTEST_SKIP() << "xprop reads X windows";
    for (const auto &[id, title] :
         {std::pair{"timeline", "Kivimo — Timeline"}, std::pair{"away", "While you were away"},
          std::pair{"settings", "Kivimo Settings"}, std::pair{"welcome", "Welcome to Kivimo"}}) {
        SCOPED_TRACE(id);
        m_app->openWindow(QString::fromLatin1(id));
        QQuickWindow *window = shown(QString::fromLatin1(id));
        ASSERT_TRUE(window);
        EXPECT_EQ(desktopTitle(window), QString::fromUtf8(title));
    }
}

// Content that grows and shrinks while its window is on screen: rows of
// 100 points, as a list read from the store changes the Settings window.
constexpr char GrowingScene[] = R"(
import QtQuick
Window {
    property int rows: 3
    visible: false
    title: "Growing"
    width: column.implicitWidth
    height: column.implicitHeight
    minimumWidth: column.implicitWidth
    maximumWidth: column.implicitWidth
    minimumHeight: column.implicitHeight
    maximumHeight: column.implicitHeight
    Column {
        id: column
        Repeater {
            model: rows
            Rectangle { width: 400; height: 100; color: index % 2 ? "white" : "black" }
        }
    }
}
)";

// A window sized to its content follows it while shown, both ways, though
// the platform (Wayland's) applies sizes from its own queue and holds each
// to the limits it knows at the time.
TEST_F(DesktopWindows, AWindowFollowsItsContentWhileShown)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("GrowingScene.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GrowingScene);
    file.close();
    qmlRegisterType(QUrl::fromLocalFile(file.fileName()), "KivimoTest.Growing", 1, 0, "GrowingScene");
    m_app->windows()->registerScene(
        QStringLiteral("growing"),
        SceneEntry{QStringLiteral("KivimoTest.Growing"), QStringLiteral("GrowingScene"), {}, {}});
    m_app->openWindow(QStringLiteral("growing"));
    QQuickWindow *window = shown(QStringLiteral("growing"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(400, 300));
    for (const int rows : {5, 2, 4, 1}) {
        SCOPED_TRACE(rows);
        window->setProperty("rows", rows);
        EXPECT_TRUE(waitUntil([&]() { return window->height() == rows * 100; }, 5000)) << window->height();
        // Settled: whatever was still on its way (a busy compositor answers
        // late) ends at the content's size, window and scene alike.
        QTest::qWait(300);
        EXPECT_TRUE(waitUntil(
            [&]() { return window->size() == QSize(400, rows * 100) && window->contentItem()->height() == rows * 100; },
            5000))
            << window->width() << "x" << window->height() << ", content " << window->contentItem()->height();
    }
}

} // namespace
