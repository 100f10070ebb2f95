// SPDX-License-Identifier: MIT
#include <algorithm>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include "placeholder_scenes.h"
#include "shell/app/menu_bar_label.h"
#include "shell/app/window_controller.h"
#include "shell/app/window_placement.h"
#include "support/event_loop.h"
#include "support/memory_defaults.h"
#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

namespace {

// A fitted size is the wanted size cut to the available area, though never below its minimum. It
// is then centred and kept with its top left in the area. For "fits as it is" the position is
// (1366 - 540) / 2 = 413 and (768 - 709) / 2 = 29.
TEST(WindowPlacement, FitsTheAvailableAreaAndCentres)
{
    struct Case
    {
        const char *name;
        QSize size;
        QSize minimum;
        QRect available;
        QSize fitted;
        QPoint position;
    };
    for (const Case &c : {
             // For the second screen x is 1366 + (1600 - 540) / 2 = 1896. In the shrink case only
             // the height is over, so it becomes 768 and x is (1366 - 1280) / 2 = 43. "Never below
             // its minimum" keeps 1080 by 600 on a 1024 by 500 area and pins the negative centre
             // to (0, 0). For content of 949 high, y stops at the area's top, 24.
             Case{"fits as it is", {540, 709}, {540, 709}, {0, 0, 1366, 768}, {540, 709}, {413, 29}},
             Case{"below a top panel", {540, 600}, {540, 600}, {0, 28, 1366, 740}, {540, 600}, {413, 98}},
             Case{"on a second screen", {540, 600}, {540, 600}, {1366, 0, 1600, 1000}, {540, 600}, {1896, 200}},
             Case{"a default taller than the area shrinks",
                  {1280, 800},
                  {1080, 600},
                  {0, 0, 1366, 768},
                  {1280, 768},
                  {43, 0}},
             Case{"never below its minimum", {1280, 800}, {1080, 600}, {0, 0, 1024, 500}, {1080, 600}, {0, 0}},
             Case{"content taller than the screen keeps its top on it",
                  {540, 949},
                  {540, 949},
                  {0, 24, 1366, 744},
                  {540, 949},
                  {413, 24}},
         }) {
        SCOPED_TRACE(c.name);
        // Centring is checked on the fitted size, as a window would be placed after its size is
        // cut.
        const QSize fitted = fittedWindowSize(c.size, c.minimum, c.available);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_EQ(centredWindowPosition(fitted, c.available), c.position);
    }
}

// The base SetUp runs first; the placeholder scenes are then registered so that the ids below
// resolve to windows.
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

    // The engine is declared first, so it is built before the controller that takes it and
    // destroyed after it.
    QQmlEngine m_engine;
    WindowController m_windows{m_engine};
};

// Opening an id twice gives one window for that id, brought to the front each time. The test also
// covers first placement, size fitting to a small screen and keeping the window across a close.
TEST_F(WindowControllerTest, OpeningAnIdTwiceGivesOneWindowBroughtForward)
{
    m_windows.openWindow(QStringLiteral("settings"));
    QQuickWindow *settings = m_windows.window(QStringLiteral("settings"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->title(), QStringLiteral("Kivimo Settings"));
    EXPECT_TRUE(inFront(settings));
    // Centred on its screen at its first show.
    const QRect area = settings->screen()->availableGeometry();
    // A Manhattan distance of up to 2 pixels allows for halving odd differences.
    EXPECT_LE((settings->geometry().center() - area.center()).manhattanLength(), 2);

    m_windows.openWindow(QStringLiteral("timeline"));
    QQuickWindow *timeline = m_windows.window(QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->title(), QStringLiteral("Kivimo — Timeline"));
    // The test screen is 800 by 800: the default 1280 by 800 shrinks to it,
    // but no narrower than the window's minimum of 900, and keeps its top
    // left on screen.
    EXPECT_EQ(timeline->screen()->availableGeometry(), QRect(0, 0, 800, 800));
    EXPECT_EQ(timeline->size(), QSize(900, 800));
    EXPECT_EQ(timeline->position(), QPoint(0, 0));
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
    // Exactly one top-level window has the settings title, so a second open made no copy.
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

// While content grows the window is re-centred on the area, and once the user has moved it, it
// stays where they put it.
TEST_F(WindowControllerTest, ContentThatGrowsStaysCentredUntilTheUserMovesTheWindow)
{
    m_windows.openWindow(QStringLiteral("welcome"));
    QQuickWindow *welcome = m_windows.window(QStringLiteral("welcome"));
    ASSERT_TRUE(inFront(welcome));
    const QRect area = welcome->screen()->availableGeometry();
    // Setting the minimum, maximum and height to one value leaves the platform only that height.
    const auto grow = [&](int height) {
        welcome->setMaximumHeight(height);
        welcome->setMinimumHeight(height);
        welcome->setHeight(height);
        // The platform reports the new size from its own queue.
        waitUntil([&]() { return welcome->height() == height; });
        // This lets the controller act on the new height before the position is checked.
        processPendingEvents();
    };
    // Content that settles later, a list read from the store for one.
    grow(560);
    // At 560 high the window's vertical centre is the area's centre.
    EXPECT_EQ(welcome->geometry().center().y(), area.center().y());
    // Taller than the screen: its top stays on it.
    grow(900);
    // At 900, taller than the 800 high test screen, the top is held at 0.
    EXPECT_EQ(welcome->y(), 0);

    grow(500);
    welcome->setPosition(welcome->position() + QPoint(30, 20));
    const QPoint moved = welcome->position();
    // After the user's move, growing from 500 to 540 leaves the position as moved.
    grow(540);
    EXPECT_EQ(welcome->position(), moved);
}

// A placeholder whose window is destroyed once closed for releaseAfterMs.
SceneEntry released(const QString &title, int releaseAfterMs)
{
    // The 600 by 400 start lies above the 500 by 300 minimum, so the later resize to 640 by 420
    // stays within limits. The lambda copies title so each call builds the same map.
    return SceneEntry{QStringLiteral("KivimoTest.Scenes"),
                      QStringLiteral("PlaceholderScene"),
                      [title]() {
                          return QVariantMap{{QStringLiteral("title"), title},
                                             {QStringLiteral("width"), 600},
                                             {QStringLiteral("height"), 400},
                                             {QStringLiteral("minimumWidth"), 500},
                                             {QStringLiteral("minimumHeight"), 300},
                                             {QStringLiteral("maximumWidth"), 16777215},
                                             {QStringLiteral("maximumHeight"), 16777215}};
                      },
                      {},
                      releaseAfterMs};
}

// With a release delay of 0 the closed window is destroyed. It is made anew on the next open:
// centred the first time, and at the user's last geometry after that.
TEST_F(WindowControllerTest, AWindowReleasedOnceClosedComesBackWhereTheUserLeftIt)
{
    m_windows.registerScene(QStringLiteral("released"), released(QStringLiteral("Released"), 0));
    m_windows.openWindow(QStringLiteral("released"));
    QPointer<QQuickWindow> first = m_windows.window(QStringLiteral("released"));
    ASSERT_TRUE(inFront(first));
    const QRect area = first->screen()->availableGeometry();

    // Closed, its scene goes; opened again, it is made anew, centred as before.
    m_windows.closeWindow(QStringLiteral("released"));
    // The QPointer turns null once the window is destroyed, which is how the release is seen.
    ASSERT_TRUE(waitUntil([&]() { return !first; }));
    // The controller no longer hands out the destroyed window.
    EXPECT_FALSE(m_windows.window(QStringLiteral("released")));
    m_windows.openWindow(QStringLiteral("released"));
    QPointer<QQuickWindow> second = m_windows.window(QStringLiteral("released"));
    ASSERT_TRUE(inFront(second));
    EXPECT_EQ(second->title(), QStringLiteral("Released"));
    EXPECT_LE((second->geometry().center() - area.center()).manhattanLength(), 2);

    // Moved and resized by the user: it comes back there, that size.
    second->setPosition(second->position() + QPoint(40, 30));
    second->resize(640, 420);
    ASSERT_TRUE(waitUntil([&]() { return second->size() == QSize(640, 420); }));
    const QRect left = second->geometry();
    m_windows.closeWindow(QStringLiteral("released"));
    ASSERT_TRUE(waitUntil([&]() { return !second; }));
    m_windows.openWindow(QStringLiteral("released"));
    QQuickWindow *third = m_windows.window(QStringLiteral("released"));
    ASSERT_TRUE(inFront(third));
    // The third window is a new object yet takes the exact geometry the second one had when
    // closed.
    EXPECT_EQ(third->geometry(), left);
}

// With a 60 000 ms release delay, an open shortly after a close finds the window still alive and
// reuses it.
TEST_F(WindowControllerTest, AWindowOpenedAgainBeforeItsReleaseIsKept)
{
    m_windows.registerScene(QStringLiteral("released"), released(QStringLiteral("Released"), 60'000));
    m_windows.openWindow(QStringLiteral("released"));
    QPointer<QQuickWindow> window = m_windows.window(QStringLiteral("released"));
    ASSERT_TRUE(inFront(window));
    m_windows.closeWindow(QStringLiteral("released"));
    // This lets the close take effect while the release is still far off.
    processPendingEvents();
    m_windows.openWindow(QStringLiteral("released"));
    EXPECT_EQ(m_windows.window(QStringLiteral("released")), window.data());
    EXPECT_TRUE(inFront(window));
}

// Every placeholder id opens a frameless window with its own title.
TEST_F(WindowControllerTest, EveryPlaceholderHasItsTitle)
{
    for (const auto &[id, title] :
         {std::pair{"timeline", "Kivimo — Timeline"}, std::pair{"away", "While you were away"},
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
    // An id with no registered scene creates no window.
    m_windows.openWindow(QStringLiteral("nowhere"));
    EXPECT_FALSE(m_windows.window(QStringLiteral("nowhere")));
}

// With a label built over the monitor and this controller, setting the monitor's open request
// opens that window and resets the request to an empty string. Because of that reset, the same id
// set again acts again, even after the window is closed.
TEST_F(WindowControllerTest, AnOpenRequestOpensTheWindowAndIsCleared)
{
    makeMonitor(false);
    MenuBarLabel label(*m_monitor, m_defaults, m_windows, Qt::black);

    m_monitor->setOpenRequest(QStringLiteral("away"));
    QQuickWindow *away = m_windows.window(QStringLiteral("away"));
    ASSERT_TRUE(away);
    // The request is emptied at once, so the same id can be asked for again.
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

// At appear the label asks to open welcome when onboarded is missing or false, and asks nothing
// when it is true. The string "true" counts as true.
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
                          Case{"false", false, {QStringLiteral("open:welcome")}}, Case{"true", true, {}},
                          // As an INI file gives it back.
                          Case{"true as text", QStringLiteral("true"), {}}}) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        if (c.onboarded.isValid())
            defaults.setValue(QStringLiteral("onboarded"), c.onboarded);
        // RecordingWindowActions records each request as text, such as "open:welcome".
        RecordingWindowActions actions;
        MenuBarLabel label(*m_monitor, defaults, actions, Qt::black);
        // Building the label asks nothing; only appear does.
        EXPECT_TRUE(actions.asked.isEmpty());
        label.appear();
        EXPECT_EQ(actions.asked, c.asked);
    }
}

// A theme that turns dark gives the idle eyes light ink; the live tints stay.
TEST_F(WindowControllerTest, IdleEyesFollowThePalette)
{
    makeMonitor(false);
    RecordingWindowActions actions;
    MenuBarLabel label(*m_monitor, m_defaults, actions, Qt::black);
    const QPalette before = QGuiApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::WindowText, QColor(0x11, 0x11, 0x11));
    QGuiApplication::setPalette(light);
    // The label picks up the light palette before the counter is connected, so only the dark
    // change is counted.
    label.followApplicationPalette();
    int changes = 0;
    QObject::connect(&label, &MenuBarLabel::imageChanged, [&]() { ++changes; });
    // The check holds when any fully opaque pixel of the 22 by 22 icon has exactly the given
    // colour, which skips edge pixels that are blended.
    const auto holds = [&](const QColor &colour) {
        const QImage image = label.image().icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    };
    EXPECT_TRUE(holds(QColor(0x11, 0x11, 0x11)));

    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QGuiApplication::setPalette(dark);
    processPendingEvents();
    // One palette change gives exactly one imageChanged.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(holds(QColor(0xee, 0xee, 0xee)));
    // The icon name stays the same symbolic name whatever the ink.
    EXPECT_EQ(label.image().iconName, QStringLiteral("io.kivimo.Kivimo-symbolic"));
    // The palette is global to the application, so it is put back for the tests that follow.
    QGuiApplication::setPalette(before);
}

// A quit asked through the WindowActions interface reaches the app as exactly one quitRequested.
TEST_F(WindowControllerTest, QuitIsAskedOfTheApp)
{
    int quits = 0;
    QObject::connect(&m_windows, &WindowController::quitRequested, [&]() { ++quits; });
    WindowActions &actions = m_windows;
    actions.quit();
    EXPECT_EQ(quits, 1);
}

} // namespace
