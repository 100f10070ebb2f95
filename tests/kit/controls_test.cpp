// SPDX-License-Identifier: MIT
#include <memory>

#include <QFontMetricsF>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/font_roles.h"
#include "kit/register_fonts.h"
#include "kit/spring_curve.h"

namespace {

// Fixture that builds the controls scene anew for every test, since gtest makes a fresh fixture
// per test, so a selection or switch state changed in one test never carries into the next.
class Controls : public ::testing::Test
{
protected:
    // Loads the QML fixture into a window and waits until it is exposed, because clicks sent with
    // QTest and item geometry only make sense once the window is on screen; a failed ASSERT here
    // stops the test body and prints the component's errors.
    void SetUp() override
    {
        QQmlComponent component(&m_engine, QUrl::fromLocalFile(QStringLiteral(KIVIMO_KIT_FIXTURES "/controls.qml")));
        // qobject_cast gives null when the root object is not a QQuickWindow, and the assertion
        // below reports that case; the unique_ptr owns whatever was created.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Finds an item anywhere under the window by objectName, returning null when nothing matches,
    // so callers check the result with ASSERT_TRUE before using it.
    QQuickItem *item(const char *name) { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }

    // Takes the point in the target's own coordinates, maps it to the scene and rounds it with
    // toPoint, because QTest mouse events take whole window-relative points; for example a point
    // of (10, 2) inside an item at scene (100, 50) is sent as (110, 52).
    void click(QQuickItem *target, QPointF at)
    {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }

    // Declared before m_window, so the window is destroyed first and the engine that created it
    // last.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(Controls, PickerSetsTheSelectionItWasTold)
{
    QQuickItem *picker = item("picker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 0);

    // The picker's second child holds the segments, after the background, and the row's second
    // child is the "week" segment; the walk depends on that child order in the QML.
    QQuickItem *week = picker->childItems().at(1)->childItems().at(1);
    // Clicks the segment's centre, so the hit lands inside it whatever its size.
    click(week, QPointF(week->width() / 2, week->height() / 2));
    EXPECT_EQ(picker->property("selection").toString(), QStringLiteral("week"));
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    // pickedValues is a window property from the fixture; a list of one entry shows that the click
    // reported exactly one pick.
    EXPECT_EQ(m_window->property("pickedValues").toStringList(), QStringList{QStringLiteral("week")});

    // A value from outside that is no option clears every segment.
    picker->setProperty("selection", QStringLiteral("month"));
    EXPECT_EQ(picker->property("selectedIndex").toInt(), -1);
}

TEST_F(Controls, PickerSelectsWholeNumbersHeldInARealProperty)
{
    QQuickItem *picker = item("rangePicker");
    ASSERT_TRUE(picker);
    // The selection is stored as a double, so the steps below test matching a real value against
    // whole-number options: 30 finds index 2, while 30.5 matches no option and gives -1.
    EXPECT_EQ(picker->property("selection").metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    // The fixture binds the window's rangeDays into the picker's selection, so changing it moves
    // the index without touching the picker.
    m_window->setProperty("rangeDays", 30);
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 2);
    m_window->setProperty("rangeDays", 30.5);
    EXPECT_EQ(picker->property("selectedIndex").toInt(), -1);
}

TEST_F(Controls, SwitchFlipsAndSpringsToItsEnd)
{
    QQuickItem *toggle = item("switch");
    ASSERT_TRUE(toggle);
    // The whole 44-high frame is the hit area, above and below the track too.
    click(toggle, QPointF(10, 2));
    EXPECT_TRUE(toggle->property("checked").toBool());
    // It moves, it does not jump.
    EXPECT_LT(toggle->property("knobPosition").toDouble(), 1);
    // The wait for the knob is bounded by the spring's settle time plus one second; for example a
    // settle of 0.35 s gives a timeout of 350 + 1000 = 1350 ms.
    const double settle = SpringCurve::settleSeconds(toggle->property("springResponse").toDouble(),
                                                     toggle->property("springDamping").toDouble());
    // Exact equality with 1 passes only once the animation has reached its end value, not while it
    // is merely close to it.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return toggle->property("knobPosition").toDouble() == 1; }, int(settle * 1000) + 1000));

    // Clicks at the lower margin this time, at y 42 of the 44-high frame, so both the margin above
    // the track and the one below are shown to take clicks.
    click(toggle, QPointF(40, 42));
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return toggle->property("knobPosition").toDouble() == 0; }, int(settle * 1000) + 1000));
}

TEST_F(Controls, DisabledSwitchIgnoresClicks)
{
    QQuickItem *toggle = item("disabledSwitch");
    ASSERT_TRUE(toggle);
    // The switch starts checked in the fixture; a knobPosition of exactly 1 right after the click
    // shows that no movement began.
    click(toggle, QPointF(26, 22));
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(toggle->property("knobPosition").toDouble(), 1);
}

} // namespace

namespace {

TEST_F(Controls, ShortContentFillsTheViewFromTheTop)
{
    QQuickItem *view = item("shortView");
    QQuickItem *content = item("shortContent");
    ASSERT_TRUE(view && content);
    // The content is stretched to the view's full height and starts at y 0, with a 10-point margin
    // on the left; its width is 150 - 2 × 10 = 130, the same margin on each side.
    EXPECT_EQ(content->height(), view->height());
    EXPECT_EQ(content->mapToItem(view, QPointF(0, 0)), QPointF(10, 0));
    EXPECT_EQ(content->width(), 150 - 2 * 10);
}

TEST_F(Controls, ScrollingRevealsTheKnob)
{
    QQuickItem *view = item("longView");
    ASSERT_TRUE(view);
    // qvariant_cast gives null when the property is missing or holds no QObject, and the assertion
    // catches that.
    QObject *bar = qvariant_cast<QObject *>(view->property("scrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("shown").toDouble(), 0);
    view->setProperty("contentY", 40);
    // The check comes straight after setting contentY, so shown must read 1 at once and not only
    // after a delay.
    EXPECT_EQ(bar->property("shown").toDouble(), 1);
}

} // namespace

namespace {

// The card pads by its border and then by the insets its caller states; the
// least height is that of the padded content, the border coming on top.
TEST(CardInsets, TheBorderComesOnTopOfTheInsetsAndTheLeastHeight)
{
    // One card per case: border line width, the four insets, the least inner height, the content's
    // implicit size, and the card's expected implicit size.
    struct Case
    {
        const char *name;
        double line, left, right, top, bottom, least;
        double contentWidth, contentHeight;
        double width, height;
    };
    // The expected sizes follow width = content + left + right + 2 × line and height = max(content
    // + top + bottom, least) + 2 × line; for a short settings row that is 200 + 28 + 6 = 234 and
    // max(60, 64) + 6 = 70, while two lines of detail give max(77, 64) + 6 = 83.
    const Case cases[] = {
        {"border only", 3, 0, 0, 0, 0, 0, 100, 20, 106, 26},
        {"a settings row, short content", 3, 14, 14, 10, 10, 64, 200, 40, 234, 70},
        {"a settings row, two lines of detail", 3, 14, 14, 10, 10, 64, 200, 57, 234, 83},
        {"the picked-app chip", 3, 10, 1, 0, 0, 30, 120, 28, 137, 36},
        {"a thin tag", 2, 7, 7, 2, 2, 0, 30, 15, 48, 23},
    };
    QQmlEngine engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQmlComponent component(&engine);
        // Each %n is filled in order by arg; whole-number doubles print without a decimal part, so
        // the QML reads, for example, "insetLeft: 14".
        component.setData(QStringLiteral("import QtQuick\nimport Kivimo.Kit\nCard {\n"
                                         "  line: %1; insetLeft: %2; insetRight: %3; insetTop: %4; insetBottom: %5\n"
                                         "  innerMinimumHeight: %6\n"
                                         "  contentItem: Item { implicitWidth: %7; implicitHeight: %8 }\n}\n")
                              .arg(c.line)
                              .arg(c.left)
                              .arg(c.right)
                              .arg(c.top)
                              .arg(c.bottom)
                              .arg(c.least)
                              .arg(c.contentWidth)
                              .arg(c.contentHeight)
                              .toUtf8(),
                          QUrl());
        // The card has no parent, so the unique_ptr deletes it at the end of each pass through the
        // loop.
        std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(card) << component.errorString().toStdString();
        EXPECT_EQ(card->implicitWidth(), c.width);
        EXPECT_EQ(card->implicitHeight(), c.height);
        // Gives the card its implicit size so that the content's position and width reflect the
        // layout at exactly that size.
        card->setSize(QSizeF(card->implicitWidth(), card->implicitHeight()));
        auto *content = card->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(content);
        // The content's left edge is border plus left inset, for example 3 + 14 = 17; the next
        // line checks the right side the same way, 3 + 1 = 4 for the chip.
        EXPECT_EQ(content->x(), c.line + c.left);
        EXPECT_EQ(card->width() - content->x() - content->width(), c.line + c.right);
    }
}

// A tile keeps its value and caption inside its border at any width: whole
// where they fit at their size, set smaller where that makes them fit, cut
// only where even that does not. The widths are those of the popover's three
// tiles, of the Timeline summary's two, and narrower.
TEST(StatTileTexts, StayInsideTheTile)
{
    // Registers the shipped fonts before FontRoles::process() is first asked, because the set of
    // installed families is read only once per process.
    registerFonts();
    struct Case
    {
        const char *value;
        const char *caption;
        double size;
        double width;
    };
    const Case cases[] = {
        {"3", "used the mic", 26, 124},
        {"–", "went online", 26, 124},
        {"1 hr 6 min", "mic, 12 times", 22, 140},
        {"4.3 GB", "network, 4307 hours", 22, 140},
        {"21.4 GB", "network, 20796 hours", 22, 140},
        {"21.4 GB", "network, 20796 hours", 22, 124},
        {"21.4 GB", "network, 20796 hours", 22, 100},
        {"12345 hr 59 min", "network watch off", 22, 90},
    };
    QQmlEngine engine;
    QQuickWindow window;
    // The window is 160 wide with 100 points of height per case; each tile sits 100 below the one
    // before, so the eighth is at y = 8 + 700.
    window.resize(160, 100 * int(std::size(cases)));
    window.setColor(Qt::white);
    // The test treats 13 px as the caption's full size and 11 px as its smallest, and uses these
    // fonts to predict whether the caption fits at either size.
    const QFont caption = FontRoles::process().textFont(13, QFont::Normal);
    const QFont smallest = FontRoles::process().textFont(11, QFont::Normal);
    // The vector owns the tiles: setParentItem only places them visually. It is declared after the
    // window, so the tiles are destroyed before the window.
    std::vector<std::unique_ptr<QQuickItem>> tiles;
    for (const Case &c : cases) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Kivimo.Kit\nStatTile {}", QUrl());
        tiles.emplace_back(qobject_cast<QQuickItem *>(component.create()));
        QQuickItem *tile = tiles.back().get();
        ASSERT_TRUE(tile) << component.errorString().toStdString();
        tile->setProperty("value", QString::fromUtf8(c.value));
        tile->setProperty("caption", QString::fromUtf8(c.caption));
        tile->setProperty("size", c.size);
        // Every tile gets a gap of 0, so from case to case only the texts, the size and the width
        // change.
        tile->setProperty("gap", 0);
        tile->setParentItem(window.contentItem());
        // c refers into the cases array, so &c - cases is the case's index.
        tile->setPosition(QPointF(8, 8 + 100 * (&c - cases)));
        tile->setWidth(c.width);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Gives the window a moment to render after it is exposed, before the picture is grabbed and
    // saved for looking at.
    QTest::qWait(50);
    window.grabWindow().save(QStringLiteral(KIVIMO_KIT_PICTURES "/kit_stat_tiles.png"));
    for (const auto &tile : tiles) {
        const QString text = tile->property("caption").toString();
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(tile->width()));
        // The tile's scene rectangle shrunk by 3 on every side, the area the texts must stay
        // within.
        const QRectF border = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height())).adjusted(3, 3, -3, -3);
        for (const char *name : {"statTileValue", "statTileCaption"}) {
            auto *shown = tile->findChild<QQuickItem *>(QLatin1String(name));
            ASSERT_TRUE(shown);
            // Uses contentWidth, the width of the laid-out text, rather than the item's width, so
            // text that runs past a narrow Text item is still caught.
            const QRectF drawn =
                shown->mapRectToScene(QRectF(0, 0, shown->property("contentWidth").toReal(), shown->height()));
            EXPECT_LE(drawn.right(), border.right()) << name;
            EXPECT_LE(drawn.bottom(), border.bottom()) << name;
        }
        // The caption is cut only where even the smallest size runs over.
        auto *shown = tile->findChild<QQuickItem *>(QStringLiteral("statTileCaption"));
        // Measures the caption at its full and smallest sizes against the width the caption item
        // has. It must be cut exactly when even the smallest size does not fit. When the full size
        // fits, contentWidth equal to implicitWidth shows the text was neither cut nor made
        // smaller.
        const bool fitsFull = QFontMetricsF(caption).horizontalAdvance(text) <= shown->width();
        const bool fitsSmallest = QFontMetricsF(smallest).horizontalAdvance(text) <= shown->width();
        EXPECT_EQ(shown->property("truncated").toBool(), !fitsSmallest);
        if (fitsFull) {
            EXPECT_EQ(shown->property("contentWidth").toReal(), shown->property("implicitWidth").toReal());
        }
    }
}

} // namespace
