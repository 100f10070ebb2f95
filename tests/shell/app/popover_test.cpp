// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "shell/app/popover.h"
#include "shell/app/popover_position.h"
#include "support/event_loop.h"

namespace {

TEST(PopoverPosition, AnchorIsTheClickElseThePointer)
{
    // A click the tray reports wins over the pointer: the click at (700, 5) gives the 1 by 1
    // anchor there even with the pointer at (10, 10).
    EXPECT_EQ(popoverAnchor({700, 5}, QPoint(10, 10)), QRect(700, 5, 1, 1));
    // With no click the pointer's own point becomes the anchor.
    EXPECT_EQ(popoverAnchor({}, QPoint(10, 760)), QRect(10, 760, 1, 1));
    // With neither a click nor a pointer the anchor is invalid, like the empty rectangle the
    // no-tray cases below pass to popoverPosition.
    EXPECT_FALSE(popoverAnchor({}, std::nullopt).isValid());
}

// Each case gives a tray rectangle, an available area and the top left expected for a 420 by 300
// popover. For an icon at x 1000 and 24 wide, the centre is 1012, so the popover starts at 1012 -
// 210; its top is the icon's bottom edge 28 plus the margin.
TEST(PopoverPosition, SitsByTheTrayIconOrAtTheTopRight)
{
    // This is the fallback area for a case whose available rectangle is invalid; every case here
    // gives one.
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(420, 300);
    struct Case
    {
        const char *name;
        QRect tray;
        QRect available;
        QPoint expected;
    };
    const int m = PopoverMarginPixels;
    for (const Case &c : {
             // Near the right edge, centring under 1902 would put the right side at 2112, past
             // 1920, so x is pulled back to 1920 - 420 - m. Near the left edge, 22 - 210 is
             // negative, so x becomes m. For the click anchors the expected y sits at the area's
             // own top or bottom with no margin.
             Case{"no tray geometry", {}, {0, 32, 1920, 1048}, {1920 - 420 - m, 32 + m}},
             Case{"no geometry on a second screen", {}, {1920, 0, 1280, 1024}, {1920 + 1280 - 420 - m, m}},
             Case{"centred under an icon in a top panel", {1000, 4, 24, 24}, {0, 32, 1920, 1048}, {1012 - 210, 28 + m}},
             Case{"kept inside near the right edge", {1890, 4, 24, 24}, {0, 32, 1920, 1048}, {1920 - 420 - m, 28 + m}},
             Case{"kept inside near the left edge", {10, 4, 24, 24}, {0, 32, 1920, 1048}, {m, 28 + m}},
             Case{"above an icon in a bottom panel",
                  {1800, 1052, 24, 24},
                  {0, 0, 1920, 1048},
                  {1920 - 420 - m, 1052 - 300 - m}},
             // A click the tray reports, at the top right and at the bottom left of a 1366 by 768 screen.
             Case{"below a click in a top panel",
                  popoverAnchor({1340, 12}, {}),
                  {0, 28, 1366, 740},
                  {1366 - 420 - m, 28}},
             Case{"above a click in a bottom panel", popoverAnchor({20, 752}, {}), {0, 0, 1366, 738}, {m, 738 - 300}},
             Case{"a click inside the area still keeps the whole popover on screen",
                  popoverAnchor({30, 700}, {}),
                  {0, 0, 1366, 768},
                  {m, 700 - 300 - m}},
         }) {
        // This names the failing case in the test output, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        // An invalid available area falls back to the whole 1920 by 1080 screen.
        const QRect available = c.available.isValid() ? c.available : screen;
        EXPECT_EQ(popoverPosition(c.tray, size, available), c.expected);
    }
}

// Members are built in declaration order, so the engine exists before the Popover that takes it
// and outlives it.
class PopoverTest : public ::testing::Test
{
protected:
    // This is true once the platform reports this window as the focus window, and false if
    // waitUntil gives up first.
    static bool active(QWindow *window)
    {
        return waitUntil([&]() { return QGuiApplication::focusWindow() == window; });
    }

    // The popover shown with the gear alone as its content, and the gear's menu.
    std::pair<QQuickItem *, QObject *> showGearMenu()
    {
        // A failed load gives a pair of nulls, which every caller rejects with ASSERT_TRUE(gear &&
        // menu).
        if (!m_popover.setContent(QStringLiteral("Kivimo.Menu"), QStringLiteral("GearMenu"), {}))
            return {};
        // The empty rectangle means no tray anchor, so the popover goes to the top right.
        m_popover.show(QRect());
        if (!active(m_popover.window()))
            return {};
        // The window exposes the loaded item through its "content" property. The menu is found
        // below the gear by its objectName, and a missing gear gives a null menu rather than a
        // crash.
        auto *gear = m_popover.window()->property("content").value<QQuickItem *>();
        return {gear, gear ? gear->findChild<QObject *>(QStringLiteral("gearMenuPopup")) : nullptr};
    }

    QQmlEngine m_engine;
    Popover m_popover{m_engine};
};

// Setting content alone creates no window, and neither does hiding. The first show builds the
// window at the content's implicitHeight of 200.
TEST_F(PopoverTest, NoWindowUntilTheFirstShow)
{
    ASSERT_TRUE(m_popover.setContent(QStringLiteral("QtQuick"), QStringLiteral("Rectangle"),
                                     {{QStringLiteral("implicitHeight"), 200}}));
    EXPECT_FALSE(m_popover.window());
    EXPECT_FALSE(m_popover.isVisible());
    // Hiding before any show must stay harmless and still leave no window.
    m_popover.hide();
    EXPECT_FALSE(m_popover.window());
    m_popover.show(QRect());
    ASSERT_TRUE(m_popover.window());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_popover.window()));
    EXPECT_EQ(m_popover.window()->height(), 200);
    // Hidden, it keeps its window and content for the next show.
    QQuickWindow *window = m_popover.window();
    // A hide followed by a show must reuse the same QQuickWindow rather than build a new one.
    m_popover.hide();
    m_popover.show(QRect());
    EXPECT_EQ(m_popover.window(), window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
}

// With no content set, the frame shows its header. It is placed where popoverPosition puts a
// popover with no tray geometry in the screen's available area.
TEST_F(PopoverTest, EmptyFrameHoldsTheHeaderAtTheTopRight)
{
    m_popover.show(QRect());
    QQuickWindow *window = m_popover.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Kivimo"));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->width(), Popover::WidthPixels);
    const QRect area = window->screen()->availableGeometry();
    // This uses the window's real size, so the check holds whatever height the header settles at.
    EXPECT_EQ(window->position(), popoverPosition(QRect(), window->size(), area));

    auto *header = window->findChild<QQuickItem *>(QStringLiteral("header"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    EXPECT_GT(window->height(), header->height());

    // The picture is saved for inspection, and the save itself must succeed.
    const QImage picture = window->grabWindow();
    EXPECT_TRUE(picture.save(QStringLiteral(KIVIMO_APP_PICTURES "/popover_empty.png")));
    // Ink border at the edge, lavender inside.
    EXPECT_EQ(picture.pixelColor(1, picture.height() / 2).rgb(), Palette::ink().rgb());
    // Ten pixels in from the right edge lies past the border, inside the frame.
    EXPECT_EQ(picture.pixelColor(picture.width() - 10, picture.height() / 2).rgb(), Palette::lavender().rgb());
}

// Content loaded into the popover goes into contentSlot, is stretched to WidthPixels and sets the
// window's height through its implicitHeight of 333. It also hides the header.
TEST_F(PopoverTest, ContentTakesThePlaceOfTheHeader)
{
    ASSERT_TRUE(m_popover.setContent(QStringLiteral("QtQuick"), QStringLiteral("Rectangle"),
                                     {{QStringLiteral("objectName"), QStringLiteral("menu")},
                                      {QStringLiteral("implicitHeight"), 333},
                                      {QStringLiteral("color"), QColor(Qt::white)}}));
    m_popover.show(QRect());
    QQuickWindow *window = m_popover.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *menu = window->property("content").value<QQuickItem *>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("menu"));
    EXPECT_EQ(menu->parentItem()->objectName(), QStringLiteral("contentSlot"));
    EXPECT_EQ(menu->width(), Popover::WidthPixels);
    EXPECT_EQ(window->height(), 333);
    EXPECT_FALSE(window->findChild<QQuickItem *>(QStringLiteral("header"))->isVisible());

    // A type that cannot be loaded returns false and leaves the previous content in place.
    EXPECT_FALSE(m_popover.setContent(QStringLiteral("Kivimo.Nowhere"), QStringLiteral("Menu"), {}));
    EXPECT_EQ(window->property("content").value<QQuickItem *>(), menu);
}

// Escape hides the popover, and so does another window taking the focus.
TEST_F(PopoverTest, EscapeAndLostFocusHideIt)
{
    m_popover.show(QRect());
    QQuickWindow *window = m_popover.window();
    ASSERT_TRUE(active(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(m_popover.isVisible());

    m_popover.show(QRect());
    ASSERT_TRUE(active(window));
    // A second window taking activation is what takes the focus away here.
    QWindow other;
    other.show();
    other.requestActivate();
    EXPECT_TRUE(waitUntil([&]() { return !m_popover.isVisible(); }));
    // The tray click that took the focus does not bring it straight back.
    m_popover.toggle(QRect());
    EXPECT_FALSE(m_popover.isVisible());
    // A toggle straight after the focus loss leaves the popover hidden; one made 400 ms later
    // shows it again.
    QTest::qWait(400);
    m_popover.toggle(QRect());
    EXPECT_TRUE(m_popover.isVisible());
    // A toggle while the popover is shown hides it.
    m_popover.toggle(QRect());
    EXPECT_FALSE(m_popover.isVisible());
}

// Escape first closes an open gear menu and only the next one hides the popover. A popover hidden
// with its menu open comes back with the menu closed.
TEST_F(PopoverTest, EscapeClosesAnOpenMenuBeforeThePopover)
{
    const auto [gear, menu] = showGearMenu();
    ASSERT_TRUE(gear && menu);
    QQuickWindow *window = m_popover.window();
    const auto menuOpen = [&] { return menu->property("opened").toBool(); };

    // Opened from the keyboard: the gear takes Tab and Space as any button.
    gear->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil(menuOpen));
    QTest::keyClick(window, Qt::Key_Escape);
    // The popover still being visible proves that this Escape went to the menu alone.
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_TRUE(m_popover.isVisible());
    // The next Escape, with nothing open, hides the popover.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(m_popover.isVisible());

    // A popover that hides with its menu open comes back without it.
    m_popover.show(QRect());
    ASSERT_TRUE(active(window));
    // Here the menu is opened directly rather than from keys, to test only the hide and show.
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(waitUntil(menuOpen));
    m_popover.hide();
    m_popover.show(QRect());
    ASSERT_TRUE(active(window));
    EXPECT_FALSE(menu->property("visible").toBool());
}

// The menu's items take no Tab focus (a screen reader's press would only
// focus them): its arrow keys move through them, past the divider, and
// Return runs the one they reached.
TEST_F(PopoverTest, TheGearMenusArrowKeysReachEveryItem)
{
    const auto [gear, menu] = showGearMenu();
    ASSERT_TRUE(gear && menu);
    QQuickWindow *window = m_popover.window();
    // This gives the text of the menu item at currentIndex, or an empty string when itemAt finds
    // none.
    const auto highlighted = [&]() -> QString {
        const int index = menu->property("currentIndex").toInt();
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item ? item->property("text").toString() : QString();
    };
    // The spies count how often each gear signal fires, to check which item Return ran.
    QSignalSpy settings(gear, SIGNAL(settingsChosen()));
    QSignalSpy quit(gear, SIGNAL(quitChosen()));

    gear->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    // Down on the last item stays on Quit and Up on the first stays on Settings, so the highlight
    // never wraps around.
    const struct
    {
        Qt::Key key;
        const char *reached;
    } steps[] = {{Qt::Key_Down, "Settings…"}, {Qt::Key_Down, "Quit Kivimo"}, {Qt::Key_Down, "Quit Kivimo"},
                 {Qt::Key_Up, "Settings…"},   {Qt::Key_Up, "Settings…"},     {Qt::Key_Down, "Quit Kivimo"},
                 {Qt::Key_Up, "Settings…"}};
    for (const auto &step : steps) {
        QTest::keyClick(window, step.key);
        EXPECT_EQ(highlighted(), QString::fromUtf8(step.reached));
    }
    // Return on Settings fires settingsChosen once and quitChosen never, and then the menu closes.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
}

// With setOrdinaryWindow(true) the popover gets a frame. Neither Escape nor another window taking
// the focus hides it.
TEST_F(PopoverTest, AsAnOrdinaryWindowItStays)
{
    m_popover.setOrdinaryWindow(true);
    m_popover.show(QRect());
    QQuickWindow *window = m_popover.window();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->flags().testFlag(Qt::FramelessWindowHint));
    ASSERT_TRUE(active(window));
    // Escape is sent first; the visibility check after the focus change covers both.
    QTest::keyClick(window, Qt::Key_Escape);
    QWindow other;
    other.show();
    other.requestActivate();
    ASSERT_TRUE(active(&other));
    EXPECT_TRUE(m_popover.isVisible());
}

} // namespace
