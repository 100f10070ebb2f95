// SPDX-License-Identifier: MIT
#include <cmath>
#include <memory>

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "kit/register_fonts.h"
#include "shell/menu/away_model.h"
#include "shell/menu/menu_fixture.h"
#include "shell/menu/menu_model.h"
#include "support/accessible_tree.h"
#include "support/focus_walk.h"
#include "support/near_color.h"
#include "support/text_placement.h"

namespace {

// Renders the popover's content and the away window from a real monitor's
// state, keeps each picture in the build tree and checks a few of its pixels.
class MenuPictures : public MenuFixture
{
protected:
    // The fonts are registered once for the whole suite, before any scene is rendered.
    static void SetUpTestSuite() { registerFonts(); }

    // Each app gets a desktop path named after it, so that attributions and flagged uses resolve
    // to Talk, Meet and Recorder.
    void SetUp() override
    {
        MenuFixture::SetUp();
        for (const auto &[id, name] : {std::pair{"org.example.Talk", "Talk"}, std::pair{"org.example.Meet", "Meet"},
                                       std::pair{"org.example.Recorder", "Recorder"}})
            m_workspace.install(QString::fromLatin1(id),
                                QStringLiteral("/usr/share/applications/") + QString::fromLatin1(name)
                                    + QStringLiteral(".desktop"),
                                QString::fromLatin1(name));
        makeMonitor(true);
    }

    // The view item and the windows are dropped before the models their QML binds to. The engine
    // is declared first, so it is destroyed after everything it created.
    void TearDown() override
    {
        m_item.reset();
        m_window.reset();
        m_scene.reset();
        m_menu.reset();
        m_away.reset();
    }

    // Creates a scene as the window controller does.
    QObject *create(const char *type, QObject *model, QString &errors)
    {
        // The component is built from inline QML that imports the menu module. The model is passed
        // as an initial property, so bindings see it from the first evaluation. Any errors are
        // appended to the caller's string, and the caller owns the returned object, which is null
        // on failure.
        QQmlComponent component(&m_engine);
        component.setData(QByteArray("import Kivimo.Menu\n") + type + " {}\n", QUrl());
        QObject *object =
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
        for (const QQmlError &error : component.errors())
            errors += error.toString() + u'\n';
        return object;
    }

    // The popover's content in a window of its size.
    QImage renderMenu(const QString &pictureName)
    {
        // A fresh model is built for each picture, so it reads whatever monitor state the test set
        // up beforehand.
        m_menu = std::make_unique<MenuModel>(*m_monitor, m_windows, m_defaults, m_clock, m_calendar);
        QString errors;
        m_item.reset(qobject_cast<QQuickItem *>(create("MenuView", m_menu.get(), errors)));
        EXPECT_TRUE(m_item) << errors.toStdString();
        if (!m_item)
            return {};
        m_window = std::make_unique<QQuickWindow>();
        m_item->setParentItem(m_window->contentItem());
        // The window takes the item's width and its implicit height rounded up; for example, 612.3
        // becomes 613. The connection keeps the window following later height changes, so the grab
        // holds the whole view.
        m_window->resize(int(m_item->width()), int(std::ceil(m_item->implicitHeight())));
        QObject::connect(m_item.get(), &QQuickItem::implicitHeightChanged, m_window.get(), [this] {
            m_item->setHeight(m_item->implicitHeight());
            m_window->resize(int(m_item->width()), int(std::ceil(m_item->implicitHeight())));
        });
        m_item->setHeight(m_item->implicitHeight());
        return keep(*m_window, pictureName);
    }

    QImage renderAway(const QString &pictureName)
    {
        // The away scene is itself a window. Creating it does not show it; keep is what shows it.
        m_away = std::make_unique<AwayModel>(*m_monitor, m_store.get(), m_windows, m_clock, m_calendar);
        QString errors;
        m_scene.reset(qobject_cast<QQuickWindow *>(create("AwayScene", m_away.get(), errors)));
        EXPECT_TRUE(m_scene) << errors.toStdString();
        if (!m_scene)
            return {};
        EXPECT_FALSE(m_scene->isVisible());
        return keep(*m_scene, pictureName);
    }

    // Shows the window, lets the layouts and the chrome's deferred report
    // run, and keeps its picture in the build tree.
    static QImage keep(QQuickWindow &window, const QString &pictureName)
    {
        // After the window is exposed, five rounds of a 20 ms wait and an event flush give the
        // layouts and deferred work about 100 ms before the grab. Each picture is saved under the
        // build's pictures directory.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
            processPendingEvents();
        }
        QImage image = window.grabWindow();
        image.save(QStringLiteral(KIVIMO_MENU_PICTURES "/") + pictureName);
        return image;
    }

    // A missing name fails the test with that name and returns null, so callers that go on to use
    // the item assert on it first.
    QQuickItem *find(QObject *root, const char *name)
    {
        auto *found = root->findChild<QQuickItem *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    static QColor pixel(const QImage &image, QQuickItem *item, QPointF at)
    {
        // Maps an item-local point into the window and floors it to a pixel; for example, 6.7
        // falls in pixel 6.
        const QPointF p = item->mapToScene(at);
        return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    // The night of 9 to 10 March, from 23:00 to 07:10: Recorder's mic twice, and an unknown camera
    // once that is also flagged as a first time. That makes three away entries from two apps.
    void nightOfThreeApps()
    {
        lockAt(local(2026, 3, 9, 23, 0));
        flaggedUse(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), Sensor::mic,
                   local(2026, 3, 10, 1, 0), local(2026, 3, 10, 1, 5));
        flaggedUse(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), Sensor::mic,
                   local(2026, 3, 10, 2, 14), local(2026, 3, 10, 3, 19));
        flaggedUse(QStringLiteral("?"), QStringLiteral("Unknown app"), Sensor::camera, local(2026, 3, 10, 4, 0),
                   local(2026, 3, 10, 4, 0, 5), {FlagReason::lockedOrIdle, FlagReason::firstTime});
        unlockAt(local(2026, 3, 10, 7, 10));
    }

    // The night's three, and two apps live for twelve minutes since the
    // morning's unlock.
    void nightThenTwoLiveApps()
    {
        nightOfThreeApps();
        m_audio.running = true;
        m_camera.running = true;
        attribute({QStringLiteral("mic:org.example.Talk"), QStringLiteral("cam:org.example.Meet")});
        m_clock.advance(12 * 60);
    }

    // Away twice, and an upload each time: the window's line counts the
    // periods, and the newest card has a size and one more time.
    void awayTwiceWithUploads()
    {
        const QString backup = QStringLiteral("org.example.Backup");
        lockAt(local(2026, 3, 10, 1, 0));
        flaggedUpload(backup, QStringLiteral("Backup"), local(2026, 3, 10, 1, 30), 1'200'000'000,
                      QStringLiteral("backup.example.net"));
        unlockAt(local(2026, 3, 10, 2, 0));
        lockAt(local(2026, 3, 10, 13, 0));
        flaggedUpload(backup, QStringLiteral("Backup"), local(2026, 3, 10, 13, 34), 3'500'000'000,
                      QStringLiteral("backup.example.net"));
        flaggedUse(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), Sensor::mic,
                   local(2026, 3, 10, 13, 20), local(2026, 3, 10, 13, 20, 1));
        unlockAt(local(2026, 3, 10, 14, 0));
    }

    QQmlEngine m_engine;
    std::unique_ptr<MenuModel> m_menu;
    std::unique_ptr<AwayModel> m_away;
    std::unique_ptr<QQuickItem> m_item;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickWindow> m_scene;
};

TEST_F(MenuPictures, QuietPopover)
{
    const QImage image = renderMenu(QStringLiteral("popover_quiet.png"));
    ASSERT_FALSE(image.isNull());
    // The popover is 420 pixels wide. The pixel at (1, 40) lies on the window's border.
    EXPECT_EQ(image.width(), 420);
    // The window's border, the header band, the paper below the rule.
    EXPECT_TRUE(near(image.pixelColor(1, 40), Palette::ink()));
    QQuickItem *band = find(m_item.get(), "headerBand");
    ASSERT_TRUE(band);
    EXPECT_TRUE(near(pixel(image, band, {6, 6}), Palette::lavender()));
    // Just below the band, 1.5 pixels down, is the ink rule; 6 pixels down is paper.
    EXPECT_TRUE(near(pixel(image, band, {6, band->height() + 1.5}), Palette::ink()));
    EXPECT_TRUE(near(pixel(image, band, {6, band->height() + 6}), Palette::paper()));
    EXPECT_FALSE(find(m_item.get(), "bustedCard")->isVisible());
    // The footer's two buttons share the row.
    QQuickItem *timeline = find(m_item.get(), "openTimeline");
    QQuickItem *hush = find(m_item.get(), "hushButton");
    // The two footer buttons match in width to within a pixel: the timeline button is filled
    // violet, while the hush button is paper.
    EXPECT_NEAR(timeline->width(), hush->width(), 1);
    EXPECT_TRUE(near(pixel(image, timeline, {20, 10}), Palette::violet()));
    EXPECT_TRUE(near(pixel(image, hush, {20, 10}), Palette::paper()));
}

TEST_F(MenuPictures, PopoverWithOneUnattributedCameraUse)
{
    // The camera runs with no attribution, and two ticks 200 seconds apart leave one live entry
    // with no known app.
    m_camera.running = true;
    probe().tick(m_clock.time);
    m_clock.advance(200);
    probe().tick(m_clock.time);
    ASSERT_EQ(m_monitor->live().size(), 1);
    const QImage image = renderMenu(QStringLiteral("popover_unknown_camera.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 420);
}

TEST_F(MenuPictures, PopoverWithTwoLiveAppsABustedCardAndHush)
{
    nightThenTwoLiveApps();
    ASSERT_EQ(m_monitor->live().size(), 2);
    // A hush 30 minutes ahead puts the button in its hushed state for the picture.
    m_defaults.setValue(QStringLiteral("hushedUntil"), m_clock.time + 1800);

    const QImage image = renderMenu(QStringLiteral("popover_live_busted.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 420);
    QQuickItem *card = find(m_item.get(), "bustedCard");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(near(pixel(image, card, {24, 5}), Palette::orange()));
    // The whole view is in the picture.
    EXPECT_EQ(image.height(), int(std::ceil(m_item->implicitHeight())));
}

TEST_F(MenuPictures, HostileProgramNamesStayOnOneIsolatedLine)
{
    // One name carries a newline and the other a right-to-left override; both must show on a
    // single line, with neither character present.
    m_workspace.install(QStringLiteral("org.example.Lines"), QStringLiteral("/apps/lines"),
                        QStringLiteral("Recorder\nsecond line that would run under the tag and off the popover"));
    m_workspace.install(QStringLiteral("org.example.Spoof"), QStringLiteral("/apps/spoof"),
                        QStringLiteral("rec") + QChar(0x202E) + QStringLiteral("exe.txt"));
    m_audio.running = true;
    m_camera.running = true;
    attribute({QStringLiteral("mic:org.example.Lines"), QStringLiteral("cam:org.example.Spoof")});
    ASSERT_EQ(m_monitor->live().size(), 2);

    const QImage image = renderMenu(QStringLiteral("popover_hostile_names.png"));
    ASSERT_FALSE(image.isNull());
    // Delegates hang in the item tree, not always in the object tree.
    QList<QQuickItem *> names;
    // Walks childItems rather than findChild, because list delegates are reached only through the
    // item tree.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("liveName"))
            names << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(m_item.get());
    ASSERT_EQ(names.size(), 2);
    QStringList shown;
    for (QQuickItem *name : names) {
        const QString text = name->property("text").toString();
        shown << text;
        EXPECT_FALSE(text.contains(u'\n'));
        EXPECT_FALSE(text.contains(QChar(0x202E)));
        EXPECT_EQ(name->property("lineCount").toInt(), 1);
    }
    // The texts are sorted so that the comparison does not depend on the row order. The newline
    // has become a space and the override is gone.
    shown.sort();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Recorder second line that would run under the tag and off the popover"),
                           QStringLiteral("rec exe.txt")}));
    // The long one is cut short with an ellipsis, not wrapped.
    bool elided = false;
    for (QQuickItem *name : names)
        elided = elided || name->property("truncated").toBool();
    EXPECT_TRUE(elided);
}

TEST_F(MenuPictures, EveryControlTheKeyboardReachesShowsWhereItIs)
{
    nightOfThreeApps();
    m_audio.running = true;
    attribute({QStringLiteral("mic:org.example.Talk")});
    m_clock.advance(12 * 60);
    m_defaults.setValue(QStringLiteral("hushedUntil"), m_clock.time + 1800);
    ASSERT_FALSE(renderMenu(QStringLiteral("popover_focus_start.png")).isNull());
    // The window is activated first so that the keyboard walk can move focus within it. The busted
    // card must be one of at least three stops in the popover, and the away window needs at least
    // two.
    m_window->requestActivate();
    const QList<QQuickItem *> popoverStops = expectEveryTabStopShowsItsFocus(m_window.get());
    EXPECT_TRUE(popoverStops.contains(find(m_item.get(), "bustedCard")));
    EXPECT_GE(popoverStops.size(), 3);

    ASSERT_FALSE(renderAway(QStringLiteral("away_focus_start.png")).isNull());
    m_scene->requestActivate();
    EXPECT_GE(expectEveryTabStopShowsItsFocus(m_scene.get()).size(), 2);
}

TEST_F(MenuPictures, AwayWindowWithOneGroup)
{
    // One flagged Recorder use and a known app that stayed idle, away from 01:00 to 07:10.
    lockAt(local(2026, 3, 10, 1, 0));
    flaggedUse(QStringLiteral("org.example.Recorder"), QStringLiteral("Recorder"), Sensor::mic,
               local(2026, 3, 10, 2, 14), local(2026, 3, 10, 3, 19));
    knownApp(QStringLiteral("org.example.Quiet"), local(2026, 3, 1, 9, 0));
    unlockAt(local(2026, 3, 10, 7, 10));

    const QImage image = renderAway(QStringLiteral("away_one_group.png"));
    ASSERT_FALSE(image.isNull());
    // The keyboard starts at the window's first control, its Close.
    ASSERT_TRUE(m_scene->activeFocusItem());
    // Compared by prefix, because QML-defined types carry a generated suffix after the type name
    // in their class names.
    EXPECT_TRUE(QByteArray(m_scene->activeFocusItem()->metaObject()->className()).startsWith("CloseButton"));
    EXPECT_EQ(image.width(), 540);
    EXPECT_TRUE(near(image.pixelColor(1, 100), Palette::ink()));
    EXPECT_TRUE(near(image.pixelColor(12, 12), Palette::lavender()));
    // With a single group, the button that lets every group slide stays hidden.
    EXPECT_FALSE(find(m_scene.get(), "letThemAllSlide")->isVisible());
    QQuickItem *footer = find(m_scene.get(), "quietFooter");
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->isVisible());
    // Everything fits: the footer (before its tilt) ends at the window's bottom margin.
    EXPECT_NEAR(footer->parentItem()->mapToScene(footer->position()).y() + footer->height(), m_scene->height() - 31, 1);
    // Rendering the window alone asked for no window action.
    EXPECT_TRUE(m_windows.asked.isEmpty());
}

TEST_F(MenuPictures, AwayWindowWithFiveGroups)
{
    // The night's three entries plus Talk, Meet (whose use is still open), and Backup's upload
    // make six entries. Recorder's two uses share one group, so there are five groups.
    nightOfThreeApps();
    lockAt(local(2026, 3, 10, 8, 0));
    flaggedUse(QStringLiteral("org.example.Talk"), QStringLiteral("Talk"), Sensor::mic, local(2026, 3, 10, 9, 0),
               local(2026, 3, 10, 9, 20), {FlagReason::lockedOrIdle, FlagReason::oddHour});
    flaggedUse(QStringLiteral("org.example.Meet"), QStringLiteral("Meet"), Sensor::camera, local(2026, 3, 10, 9, 30),
               std::nullopt);
    flaggedUpload(QStringLiteral("org.example.Backup"), QStringLiteral("Backup"), local(2026, 3, 10, 10, 0),
                  250'000'000, QStringLiteral("backup.example.net"));
    knownApp(QStringLiteral("org.example.Quiet"), local(2026, 3, 1, 9, 0));
    knownApp(QStringLiteral("org.example.Still"), local(2026, 3, 1, 9, 0));
    unlockAt(local(2026, 3, 10, 11, 0));
    ASSERT_EQ(m_monitor->away().size(), 6);

    const QImage image = renderAway(QStringLiteral("away_five_groups.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(m_away->groupCount(), 5);
    EXPECT_EQ(image.width(), 540);
    // With several groups, the button that lets them all slide appears, drawn on paper.
    QQuickItem *all = find(m_scene.get(), "letThemAllSlide");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isVisible());
    EXPECT_TRUE(near(pixel(image, all, {30, 8}), Palette::paper()));
    EXPECT_TRUE(find(m_scene.get(), "quietFooter")->isVisible());
    // The list scrolls inside its cap rather than growing the window.
    QQuickItem *list = find(m_scene.get(), "cardList");
    ASSERT_TRUE(list);
    // The list stops at 575 pixels while its content is taller, so it scrolls instead of growing
    // the window.
    EXPECT_LE(list->height(), 575);
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
}

TEST_F(MenuPictures, AReaderHearsThePopoversTexts)
{
    nightThenTwoLiveApps();
    ASSERT_EQ(m_monitor->live().size(), 2);
    ASSERT_FALSE(renderMenu(QStringLiteral("popover_reader.png")).isNull());

    // The live rows' app and duration are texts of their own.
    QStringList live;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("liveName") || item->objectName() == QStringLiteral("durationLine"))
            live << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(m_item.get());
    ASSERT_EQ(live.size(), 4);
    expectStaticTexts(m_window.get(), live);
    // Everything else on screen reaches a reader too, the gear's symbol aside.
    expectShownTextsReachAReader(m_window.get());
    const QList<AccessibleElement> elements = shownAccessibleElements(m_window.get());
    EXPECT_TRUE(findAccessible(elements, QAccessible::Button, QStringLiteral("Settings")));
    // The busted card is found by its description. Its spoken name joins the title and subtitle
    // with a comma.
    const AccessibleElement *busted = nullptr;
    for (const AccessibleElement &element : elements) {
        if (element.role == QAccessible::Button && element.description == QStringLiteral("Opens While you were away"))
            busted = &element;
    }
    ASSERT_TRUE(busted) << describeAccessible(elements);
    EXPECT_EQ(busted->name, m_menu->bustedTitle() + QStringLiteral(", ") + m_menu->bustedSubtitle());
}

TEST_F(MenuPictures, AReaderHearsEachAwayCardWhole)
{
    // The night gives two groups, Recorder and the unknown app, so two heads are expected.
    nightOfThreeApps();
    knownApp(QStringLiteral("org.example.Quiet"), local(2026, 3, 1, 9, 0));
    ASSERT_FALSE(renderAway(QStringLiteral("away_reader.png")).isNull());
    const QList<AccessibleElement> elements = shownAccessibleElements(m_scene.get());

    // The heads: one element each, name, period of use and sensor tag; and
    // each story, the period line under the title and the quiet footer.
    QStringList heads;
    QStringList texts{m_away->subtitle()};
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QStringLiteral("story"))
            texts << item->property("text").toString();
        // A head is any item that has both a meta line and a story. Its expected spoken text is
        // the name, the meta line and MIC or CAM, joined with commas.
        if (item->property("metaLine").isValid() && item->property("story").isValid()) {
            const QString sensor = item->property("sensor").toString();
            heads << item->property("name").toString() + QStringLiteral(", ") + item->property("metaLine").toString()
                    + (sensor == QStringLiteral("mic") ? QStringLiteral(", MIC") : QStringLiteral(", CAM"));
        }
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(m_scene->contentItem());
    ASSERT_EQ(heads.size(), 2);
    for (const QString &head : heads) {
        const AccessibleElement *element = findAccessible(elements, QAccessible::StaticText, head);
        ASSERT_TRUE(element) << head.toStdString() << "\n" << describeAccessible(elements);
        EXPECT_EQ(element->childCount, 0);
    }
    // The unknown app's use began at 4:00, so its head starts with that time, whichever order the
    // cards come in.
    EXPECT_TRUE(heads.first().startsWith(QStringLiteral("Unknown app, 4:00"))
                || heads.last().startsWith(QStringLiteral("Unknown app, 4:00")));
    // The sensor tags are spoken only inside their heads and never as texts of their own.
    EXPECT_FALSE(findAccessible(elements, QAccessible::StaticText, QStringLiteral("MIC")));
    EXPECT_FALSE(findAccessible(elements, QAccessible::StaticText, QStringLiteral("CAM")));
    // The subtitle plus each item named "story" make three texts.
    ASSERT_EQ(texts.size(), 3);
    expectStaticTexts(m_scene.get(), texts);
    expectShownTextsReachAReader(m_scene.get());
    EXPECT_TRUE(findAccessible(elements, QAccessible::Heading, QStringLiteral("2 apps got BUSTED.")))
        << describeAccessible(elements);
}

} // namespace

TEST_F(MenuPictures, AwayWindowUnderArabicReadsInEnglishOrder)
{
    // Two away periods give the subtitle "away 2 times". With Backup and Recorder as two cards,
    // the subtitle and two meta lines make three lines.
    awayTwiceWithUploads();
    ASSERT_EQ(m_monitor->away().size(), 3);
    for (const char *locale : {"en_US", "ar_EG"}) {
        SCOPED_TRACE(locale);
        // The same data is rendered under each locale in turn, and each gets its own picture.
        m_calendar.locale = QString::fromLatin1(locale);
        const QImage image = renderAway(QStringLiteral("away_twice_%1.png").arg(QLatin1String(locale)));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(find(m_scene.get(), "subtitle")->property("text").toString().endsWith(u" · away 2 times"));
        // The period line and each card's line read from the left,
        // beginning at their left edge, as in English.
        const QList<QQuickItem *> lines = QList<QQuickItem *>{find(m_scene.get(), "subtitle")}
            + namedItems(m_scene->contentItem(), QStringLiteral("metaLine"));
        ASSERT_EQ(lines.size(), 3);
        for (QQuickItem *text : lines) {
            ASSERT_TRUE(text);
            SCOPED_TRACE(text->property("text").toString().toStdString());
            EXPECT_FALSE(text->property("text").toString().isRightToLeft());
            EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
            const std::optional<InkColumns> ink = inkColumns(image, *text);
            ASSERT_TRUE(ink);
            // The first inked column must lie less than 4 pixels from the text item's left edge,
            // that is, left-aligned in the rendered pixels and not only in the property.
            EXPECT_LT(ink->left - text->mapToScene({0, 0}).x(), 4);
        }
        // The scene goes before its model. Otherwise the next renderAway would replace the model
        // while the old scene still bound to it.
        m_scene.reset();
        m_away.reset();
    }
}
