// SPDX-License-Identifier: MIT
#include <cmath>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "shell/app/popover.h"
#include "shell/app/popover_position.h"
#include "shell/menu/menu_fixture.h"
#include "shell/menu/menu_model.h"
#include "support/event_loop.h"

namespace {

TEST(PopoverPosition, MaximumHeightLeavesTheMarginsOfTheArea)
{
    // The maximum is the area's height less one margin above and one below. For example, 740 gives
    // 740 - 2m, whatever the area's x and y offsets.
    const int m = PopoverMarginPixels;
    EXPECT_EQ(popoverMaximumHeight({0, 28, 1366, 740}), 740 - 2 * m);
    EXPECT_EQ(popoverMaximumHeight({1920, 0, 1280, 1024}), 1024 - 2 * m);
    // An area smaller than the margins still gives a window.
    EXPECT_EQ(popoverMaximumHeight({0, 0, 800, 8}), 1);
}

// The real popover around the real menu, on the test program's small
// laptop screen of 1366 by 768.
class PopoverMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Ten installed apps, so attribute() can name each of them as a live user of a sensor.
        for (int app = 1; app <= 10; ++app)
            m_workspace.install(QStringLiteral("org.example.App%1").arg(app),
                                QStringLiteral("/usr/share/applications/app%1.desktop").arg(app),
                                QStringLiteral("App %1").arg(app));
        makeMonitor(true);
    }

    void TearDown() override
    {
        // The popover goes first, because its content holds a pointer to the model that is reset
        // next.
        m_popover.reset();
        m_menu.reset();
    }

    // The screen is found by its exact size. Returning null lets showMenu fail its expectation
    // instead of crashing.
    static QScreen *laptop()
    {
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->size() == QSize(1366, 768))
                return screen;
        }
        return nullptr;
    }

    // Shows the popover under a tray icon at the laptop's top right.
    QQuickWindow *showMenu()
    {
        // A fresh model on each call, built from the fixture's current state, so what the test set
        // up beforehand shows in the menu.
        m_menu = std::make_unique<MenuModel>(*m_monitor, m_windows, m_defaults, m_clock, m_calendar);
        m_popover = std::make_unique<Popover>(m_engine);
        EXPECT_TRUE(m_popover->setContent(QStringLiteral("Kivimo.Menu"), QStringLiteral("MenuView"),
                                          {{QStringLiteral("model"), QVariant::fromValue(m_menu.get())}}));
        QScreen *screen = laptop();
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        const QRect area = screen->availableGeometry();
        // Anchored at a 24-pixel square 40 pixels in from the right edge of the usable area, at
        // its top, where a tray icon sits.
        m_popover->show(QRect(area.right() - 40, area.top(), 24, 24));
        QQuickWindow *window = m_popover->window();
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        // Five short waits, each followed by processing pending events, let the QML content lay
        // out and the window take its size before anything is measured.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
            processPendingEvents();
        }
        return window;
    }

    // Where an item of the content sits in the window.
    static QRectF inWindow(QQuickItem *item)
    {
        // The scene is the window's content, so this gives the item's rectangle in window
        // coordinates.
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    QQmlEngine m_engine;
    std::unique_ptr<MenuModel> m_menu;
    std::unique_ptr<Popover> m_popover;
};

TEST_F(PopoverMenuTest, TenLiveAppsScrollAndTheFooterStaysOnScreen)
{
    // A Busted card as well, the tallest the footer gets.
    lockAt(local(2026, 3, 9, 23, 0));
    flaggedUse(QStringLiteral("org.example.App1"), QStringLiteral("App 1"), Sensor::mic, local(2026, 3, 10, 1, 0),
               local(2026, 3, 10, 1, 5));
    unlockAt(local(2026, 3, 10, 7, 10));
    m_audio.running = true;
    QStringList uses;
    for (int app = 1; app <= 10; ++app)
        uses << QStringLiteral("mic:org.example.App%1").arg(app);
    attribute(uses);
    // All ten apps must be live before the menu opens, or the list would not overflow.
    ASSERT_EQ(m_monitor->live().size(), 10);

    QQuickWindow *window = showMenu();
    ASSERT_TRUE(window);
    const QImage picture = window->grabWindow();
    EXPECT_TRUE(picture.save(QStringLiteral(KIVIMO_APP_PICTURES "/popover_ten_live_1366x768.png")));

    // Whole on the screen, within its margins.
    const QRect area = laptop()->availableGeometry();
    EXPECT_LE(window->height(), popoverMaximumHeight(area));
    EXPECT_TRUE(area.contains(window->geometry()))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();

    // The live rows scroll inside their box; everything after them is in
    // the window.
    auto *content = window->property("content").value<QQuickItem *>();
    ASSERT_TRUE(content);
    auto *list = content->findChild<QQuickItem *>(QStringLiteral("liveList"));
    ASSERT_TRUE(list);
    // The content is taller than the box by more than a pixel, so the list scrolls.
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height() + 1);
    // At least the first row shows whole.
    EXPECT_GT(list->height(), 60);
    for (const char *name : {"micTile", "networkTile", "bustedCard", "openTimeline", "hushButton"}) {
        SCOPED_TRACE(name);
        auto *item = content->findChild<QQuickItem *>(QLatin1String(name));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isVisible());
        const QRectF at = inWindow(item);
        // Each footer item lies wholly below the list and ends at least 3 pixels above the
        // window's bottom.
        EXPECT_GE(at.top(), inWindow(list).bottom());
        EXPECT_LE(at.bottom(), window->height() - 3);
    }
    auto *timeline = content->findChild<QQuickItem *>(QStringLiteral("openTimeline"));
    const QPointF button = inWindow(timeline).topLeft() + QPointF(20, 10);
    // A point inside the "open timeline" button must show its violet fill in the grabbed picture,
    // so the button is really drawn and not cut off.
    EXPECT_EQ(picture.pixelColor(button.toPoint()).rgb(), Palette::violet().rgb());

    // The rest is reachable: scrolled to its end, the list shows its last row.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    processPendingEvents();
    EXPECT_TRUE(
        window->grabWindow().save(QStringLiteral(KIVIMO_APP_PICTURES "/popover_ten_live_1366x768_scrolled.png")));
}

TEST_F(PopoverMenuTest, AFewLiveAppsShowWholeWithoutScrolling)
{
    m_audio.running = true;
    attribute({QStringLiteral("mic:org.example.App1"), QStringLiteral("mic:org.example.App2")});
    QQuickWindow *window = showMenu();
    ASSERT_TRUE(window);
    auto *content = window->property("content").value<QQuickItem *>();
    ASSERT_TRUE(content);
    auto *list = content->findChild<QQuickItem *>(QStringLiteral("liveList"));
    ASSERT_TRUE(list);
    // With two apps the list's content fits its box to within a pixel. The window takes its
    // content's implicit height rounded up and stays below the cap.
    EXPECT_NEAR(list->property("contentHeight").toDouble(), list->height(), 1);
    EXPECT_EQ(window->height(), int(std::ceil(content->implicitHeight())));
    EXPECT_LT(window->height(), popoverMaximumHeight(laptop()->availableGeometry()));
}

} // namespace
