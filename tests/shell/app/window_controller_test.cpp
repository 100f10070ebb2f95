// SPDX-License-Identifier: MIT
#include <algorithm>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include "shell/app/menu_bar_label.h"
#include "shell/app/placeholder_scenes.h"
#include "shell/app/window_controller.h"
#include "support/event_loop.h"
#include "support/memory_defaults.h"
#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

namespace {

class WindowControllerTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        registerPlaceholderScenes(m_windows);
    }

    // Shown, and the window with the focus once the platform says so.
    static bool inFront(QQuickWindow *window)
    {
        return window && window->isVisible() && waitUntil([&]() { return QGuiApplication::focusWindow() == window; });
    }

    QQmlEngine m_engine;
    WindowController m_windows{m_engine};
};

TEST_F(WindowControllerTest, OpeningAnIdTwiceGivesOneWindowBroughtForward)
{
    m_windows.openWindow(QStringLiteral("settings"));
    QQuickWindow *settings = m_windows.window(QStringLiteral("settings"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->title(), QStringLiteral("Kivimo Settings"));
    EXPECT_TRUE(inFront(settings));
    // Centred on its screen at its first show.
    const QRect area = settings->screen()->availableGeometry();
    EXPECT_LE((settings->geometry().center() - area.center()).manhattanLength(), 2);

    m_windows.openWindow(QStringLiteral("timeline"));
    QQuickWindow *timeline = m_windows.window(QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->title(), QStringLiteral("Kivimo — Timeline"));
    EXPECT_EQ(timeline->size(), QSize(1280, 800));
    EXPECT_LT(timeline->minimumWidth(), 1280);
    // The app's own icon, drawn from the copy built into the app.
    EXPECT_FALSE(timeline->icon().pixmap(32, 32).isNull());
    EXPECT_TRUE(inFront(timeline));

    // Moved by the user, then opened again: the same window, where it was, in front.
    settings->setPosition(settings->position() + QPoint(40, 30));
    const QPoint moved = settings->position();
    m_windows.openWindow(QStringLiteral("settings"));
    EXPECT_EQ(m_windows.window(QStringLiteral("settings")), settings);
    EXPECT_EQ(settings->position(), moved);
    EXPECT_TRUE(inFront(settings));
    const QWindowList windows = QGuiApplication::topLevelWindows();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWindow *w) { return w->title() == QStringLiteral("Kivimo Settings"); }),
              1);

    // Closed, it keeps its window for the next open.
    m_windows.closeWindow(QStringLiteral("settings"));
    EXPECT_FALSE(settings->isVisible());
    m_windows.openWindow(QStringLiteral("settings"));
    EXPECT_EQ(m_windows.window(QStringLiteral("settings")), settings);
    EXPECT_TRUE(inFront(settings));
}

TEST_F(WindowControllerTest, EveryPlaceholderHasItsTitle)
{
    for (const auto &[id, title] : {std::pair{"timeline", "Kivimo — Timeline"}, std::pair{"away", "While you were away"},
                                    std::pair{"settings", "Kivimo Settings"}, std::pair{"welcome", "Welcome to Kivimo"}}) {
        SCOPED_TRACE(id);
        m_windows.openWindow(QString::fromLatin1(id));
        QQuickWindow *window = m_windows.window(QString::fromLatin1(id));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->title(), QString::fromUtf8(title));
        EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    }
}

TEST_F(WindowControllerTest, AnUnknownIdOpensNothing)
{
    m_windows.openWindow(QStringLiteral("nowhere"));
    EXPECT_FALSE(m_windows.window(QStringLiteral("nowhere")));
}

TEST_F(WindowControllerTest, AnOpenRequestOpensTheWindowAndIsCleared)
{
    makeMonitor(false);
    MenuBarLabel label(*m_monitor, m_defaults, m_windows, Qt::black);

    m_monitor->setOpenRequest(QStringLiteral("away"));
    QQuickWindow *away = m_windows.window(QStringLiteral("away"));
    ASSERT_TRUE(away);
    EXPECT_EQ(m_monitor->openRequest(), QString());
    EXPECT_TRUE(inFront(away));

    // Another window comes forward; the same request after clearing raises away again.
    m_windows.openWindow(QStringLiteral("timeline"));
    ASSERT_TRUE(inFront(m_windows.window(QStringLiteral("timeline"))));
    m_monitor->setOpenRequest(QStringLiteral("away"));
    EXPECT_EQ(m_windows.window(QStringLiteral("away")), away);
    EXPECT_EQ(m_monitor->openRequest(), QString());
    EXPECT_TRUE(inFront(away));

    // Even once closed.
    m_windows.closeWindow(QStringLiteral("away"));
    m_monitor->setOpenRequest(QStringLiteral("away"));
    EXPECT_TRUE(inFront(away));
}

TEST_F(WindowControllerTest, WelcomeOpensAtLaunchUntilOnboarded)
{
    makeMonitor(false);
    struct Case
    {
        const char *name;
        QVariant onboarded;
        QStringList asked;
    };
    for (const Case &c : {Case{"missing", QVariant(), {QStringLiteral("open:welcome")}},
                          Case{"false", false, {QStringLiteral("open:welcome")}},
                          Case{"true", true, {}},
                          // As an INI file gives it back.
                          Case{"true as text", QStringLiteral("true"), {}}}) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        if (c.onboarded.isValid())
            defaults.setValue(QStringLiteral("onboarded"), c.onboarded);
        RecordingWindowActions actions;
        MenuBarLabel label(*m_monitor, defaults, actions, Qt::black);
        EXPECT_TRUE(actions.asked.isEmpty());
        label.appear();
        EXPECT_EQ(actions.asked, c.asked);
    }
}

TEST_F(WindowControllerTest, QuitIsAskedOfTheApp)
{
    int quits = 0;
    QObject::connect(&m_windows, &WindowController::quitRequested, [&]() { ++quits; });
    WindowActions &actions = m_windows;
    actions.quit();
    EXPECT_EQ(quits, 1);
}

} // namespace
