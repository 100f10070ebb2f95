// SPDX-License-Identifier: MIT
#include <memory>

#include <QImage>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kit/register_fonts.h"
#include "support/accessible_tree.h"
#include "support/focus_walk.h"
#include "timeline_window_fixture.h"

namespace {

// The scene as the app makes it, shown offscreen.
class Scene
{
public:
    // Builds the scene from inline QML that imports the module, handing the model over as an
    // initial property so the scene's bindings see it from their first evaluation. Any failure
    // stores its message in errors and returns early, leaving m_window empty, so a test must check
    // errors before it calls window(), item(), items() or picture().
    explicit Scene(TimelineWindowModel &model, int width = 1280, int height = 800)
    {
        QQmlComponent component(&m_engine);
        // The source has an empty URL, so TimelineScene can only be found through the module
        // import, which the statically imported plugins provide.
        component.setData("import Kivimo.TimelineWindow\nTimelineScene {}", QUrl());
        if (!component.isReady()) {
            errors = component.errorString();
            return;
        }
        QObject *made = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        if (!made) {
            errors = component.errorString();
            return;
        }
        // The unique_ptr owns the created root. It is declared after m_engine, so the window is
        // destroyed before the engine that made it; keep the members in that order.
        m_window.reset(qobject_cast<QQuickWindow *>(made));
        // The window is sized before show() so that it is first exposed, and first laid out, at
        // the size the test asked for.
        m_window->resize(width, height);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            errors = QStringLiteral("the window was never exposed");
    }

    QQuickWindow *window() const { return m_window.get(); }

    // findChild follows QObject parentage from the window and returns the first match. Rows made
    // by a list's delegate are reached through items() instead, which walks the visual childItems.
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }

    // Items of that name anywhere in the item tree, list delegates included.
    QList<QQuickItem *> items(const char *name) const
    {
        // Breadth-first walk from the content item, so matches come back shallowest first. An
        // empty name matches every item with no objectName, which one test uses to collect unnamed
        // items.
        QList<QQuickItem *> found;
        QList<QQuickItem *> queue{m_window->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == QLatin1String(name))
                found.append(item);
            queue.append(item->childItems());
        }
        return found;
    }

    // The first item of that name anywhere in the item tree.
    QQuickItem *anyItem(const char *name) const
    {
        // Because the walk is breadth-first, this is the shallowest match, not the first found by
        // findChild.
        const QList<QQuickItem *> found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Lets the scene settle, then keeps its picture in the build tree.
    QImage picture(const char *name) const
    {
        // Fifty milliseconds of event processing lets pending layout and rendering finish before
        // the frame is grabbed. Tests that check pixels use the returned image, so they check the
        // same frame that is saved.
        QTest::qWait(50);
        QImage image = m_window->grabWindow();
        image.save(QStringLiteral(KIVIMO_TIMELINE_PICTURES "/") + QLatin1String(name));
        return image;
    }

    // Empty when the scene was built and exposed. Otherwise it holds the component's error text or
    // the exposure message, which the tests print when they stop.
    QString errors;

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

class TimelineScene : public TimelineWindowFixture
{
protected:
    // Runs once for the whole suite, before the first scene is built, so every test lays out its
    // text in the same registered fonts.
    static void SetUpTestSuite() { registerFonts(); }

    // A day with rows in every part of it, a Busted row, a long-named app,
    // an unnamed app and one use still going.
    void fillFullDay()
    {
        // On the fixture's main day this adds six rows through use() and netUse(), and the open
        // use below adds a seventh. The last Zoom use falls four days earlier: outside a Day range
        // but inside a Week. That gives the seven and eight rows the tests wait for.
        use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 10, 0, 40), local(2026, 3, 10, 1, 10));
        use("us.zoom.xos", "Zoom", Sensor::camera, local(2026, 3, 10, 8, 10), local(2026, 3, 10, 8, 55),
            QStringLiteral("odd_hour"));
        use("org.example.recorder", "A Very Long Name For A Voice Recorder App", Sensor::mic, local(2026, 3, 10, 10, 5),
            local(2026, 3, 10, 10, 35), {}, MacContext::idle);
        use("?", "?", Sensor::camera, local(2026, 3, 10, 11, 20), local(2026, 3, 10, 11, 32));
        netUse("com.slack.Slack", "Slack", local(2026, 3, 10, 12, 0), 3'000'000, 40'000'000);
        use("/usr/bin/music", "Music", Sensor::mic, local(2026, 3, 10, 13, 5), local(2026, 3, 10, 13, 50), {},
            MacContext::locked);
        // appID's optional is dereferenced below, so this relies on the store handing back an ID
        // for the app.
        const std::optional<qint64> app =
            m_store->appID(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), 0);
        // Only a start is inserted, with no end, which makes this the use still going.
        m_store->insertUseEvent(*app, Sensor::mic, local(2026, 3, 10, 14, 18), MacContext::active, {});
        // With the two other Zoom uses this gives Zoom three of the week's eight rows, the count
        // the picked-app tests expect.
        use("us.zoom.xos", "Zoom", Sensor::mic, local(2026, 3, 6, 9, 0), local(2026, 3, 6, 9, 40),
            QStringLiteral("first_time"));
    }

    // Thirty days of a dozen apps, with the busy network hours of three:
    // over 250 rows.
    void fillMonth()
    {
        // Twelve apps. The loop below picks one by (day * 7 + i * 5) % 12, so each day's six uses
        // go to different apps in a rotating order.
        const char *apps[][2] = {{"us.zoom.xos", "Zoom"},
                                 {"com.slack.Slack", "Slack"},
                                 {"org.mozilla.firefox", "Firefox"},
                                 {"/usr/bin/music", "Music"},
                                 {"com.discord", "Discord"},
                                 {"org.gnome.Cheese", "Cheese"},
                                 {"com.obsproject.Studio", "OBS Studio"},
                                 {"?", "?"},
                                 {"org.signal.Signal", "Signal"},
                                 {"com.spotify.Client", "Spotify"},
                                 {"org.telegram.desktop", "Telegram"},
                                 {"com.microsoft.Teams", "Teams"}};
        // Held for the whole loop, so every use and netUse call below is made while the batch is
        // open.
        Store::Batch batch(m_store.get());
        for (int day = 0; day < 30; ++day) {
            // Each day's start is a whole number of 86,400-second days after the first midnight.
            // Day 29 is the last, so the month ends on the fixture's main day.
            const Date start = local(2026, 2, 9, 0, 0) + day * 86400.0;
            for (int i = 0; i < 6; ++i) {
                const auto &app = apps[(day * 7 + i * 5) % 12];
                // Uses start at 7, 9, 11, 13, 15 and 17 o'clock, shifted by (day % 5) * 10
                // minutes. For example, day 3 with i = 2 starts at 11:30.
                const Date at = start + (7 + 2 * i) * 3600.0 + (day % 5) * 600;
                // A use is kept only if it started at least an hour before the fixture clock.
                // Since uses last at most 300 + 5 * 240 = 1,500 seconds, every kept use has
                // already ended.
                if (at + 3600 > m_clock.time)
                    continue;
                // The camera is used when i is 0 or 3, the mic otherwise. The odd_hour tag goes on
                // rows where (day + i) is a multiple of nine.
                use(app[0], app[1], i % 3 == 0 ? Sensor::camera : Sensor::mic, at, at + 300 + i * 240,
                    (day + i) % 9 == 0 ? QStringLiteral("odd_hour") : QString());
            }
            // Network hours for apps 1, 5 and 9 start at 10, 13 and 16 o'clock with 2, 4 and 6
            // million bytes. The loop stops at the first hour whose following hour has not begun
            // before the clock.
            for (int i = 0; i < 3 && start + (11 + i * 3) * 3600.0 < m_clock.time; ++i)
                netUse(apps[i * 4 + 1][0], apps[i * 4 + 1][1], start + (10 + i * 3) * 3600.0, 2'000'000 * (i + 1),
                       1'500'000);
        }
    }
};

} // namespace

TEST_F(TimelineScene, ADayWithEveryGroup)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // A Day range shows only the seven rows on the main day. Waiting for all seven keeps the
    // picture and the checks from running on a half-loaded list.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    scene.picture("timeline_day.png");

    EXPECT_EQ(scene.window()->title(), QStringLiteral("Kivimo — Timeline"));
    EXPECT_EQ(scene.window()->minimumWidth(), 1080);
    EXPECT_EQ(scene.item("sidebar")->width(), 237);
    EXPECT_EQ(scene.item("sidePanel")->width(), 337);
    EXPECT_EQ(scene.item("exportButton")->opacity(), 1);
    // The keyboard starts at the window's first control.
    EXPECT_EQ(scene.window()->activeFocusItem(), scene.items("filter_all").value(0));
    // The long name gives way: the detail still shows.
    bool longRowSeen = false;
    for (QQuickItem *detail : scene.items("detailText")) {
        // Only the detail holding this phrase is checked. longRowSeen stops the test from passing
        // without checking anything when no such row is drawn.
        if (!detail->property("text").toString().contains(QStringLiteral("nobody home")))
            continue;
        longRowSeen = true;
        // A width at least as large as the implicit width means the detail text is not cut short.
        EXPECT_GE(detail->width(), detail->implicitWidth());
    }
    EXPECT_TRUE(longRowSeen);
}

TEST_F(TimelineScene, AWeekWithTheBustedFilterAndASearchThatFindsNothing)
{
    fillFullDay();
    m_window->setRange(TimelineRange::Week);
    m_window->setFilter(TimelineFilter::Busted);
    // The padded search is trimmed before it is shown, which is why the title quotes plain
    // “teams”.
    m_window->setSearch(QStringLiteral("  teams "));
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // The week has eight rows. None of them matches the search, so the empty state takes the
    // list's place.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 8; }));
    scene.picture("timeline_week_busted_search.png");
    EXPECT_TRUE(scene.item("emptyState")->isVisible());
    EXPECT_EQ(scene.item("emptyState")->property("title").toString(), QStringLiteral("No “teams” in here"));
    // With nothing to export, the button is both disabled and dimmed to 0.35 opacity.
    EXPECT_DOUBLE_EQ(scene.item("exportButton")->opacity(), 0.35);
    EXPECT_FALSE(scene.item("exportButton")->isEnabled());
}

TEST_F(TimelineScene, APickedApp)
{
    fillFullDay();
    m_window->setRange(TimelineRange::Week);
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 8; }));
    // The profile panel fills in separately from the rows, so it gets its own wait before the
    // picture.
    ASSERT_TRUE(waitUntil([this] { return m_window->profilePanel()->hasProfile(); }));
    scene.picture("timeline_picked_app.png");
    EXPECT_TRUE(scene.item("pickedAppLine")->isVisible());
    EXPECT_EQ(scene.item("pickedAppCount")->property("text").toString(),
              QStringLiteral("3 of 8 events in the past 7 days"));
    EXPECT_TRUE(scene.item("profilePanel"));
    EXPECT_EQ(m_window->profilePanel()->name(), QStringLiteral("Zoom"));
}

TEST_F(TimelineScene, ASelectedRowOpensTheEventSlot)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    bool panelLoaded = false;
    // Connected before the row is toggled so that a loaded signal sent during the toggle is not
    // missed.
    QObject::connect(m_window->eventPanel(), &EventPanelModel::loaded, [&] { panelLoaded = true; });
    // Toggles the fourth row of the list model, addressed by its key rather than by its place on
    // screen.
    m_window->toggleRow(m_window->list()->items()[3].key);
    ASSERT_TRUE(waitUntil([&] { return panelLoaded; }));
    const QImage image = scene.picture("timeline_selected_row.png");
    // The selected row is lime and casts the ink shadow to its right.
    int selectedRows = 0;
    for (QQuickItem *row : scene.items("eventRow")) {
        if (!row->property("selected").toBool())
            continue;
        ++selectedRows;
        const QPointF at = row->mapToScene(QPointF(0, 0));
        // A point 20 px in from the row's left and 6 px down lies inside its fill. The colour is
        // compared exactly.
        EXPECT_EQ(image.pixelColor(int(at.x() + 20), int(at.y() + 6)), QColor(198, 244, 50));
        // Two pixels past the right edge at mid-height lies in the shadow.
        EXPECT_EQ(image.pixelColor(int(at.x() + row->width() + 2), int(at.y() + row->height() / 2)),
                  QColor(17, 17, 17));
    }
    EXPECT_EQ(selectedRows, 1);
    EXPECT_EQ(m_window->sidePanel(), SidePanel::Kind::Event);
    EXPECT_TRUE(scene.item("eventPanel"));
    // The event panel shows the same row the window holds as selected. Opening it hides the
    // summary panel.
    EXPECT_EQ(m_window->eventPanel()->rowId(), m_window->selectedRowId());
    EXPECT_FALSE(scene.item("summaryPanel")->isVisible());
}

TEST_F(TimelineScene, AReaderHearsTheListTheHeaderAndTheSummary)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    scene.picture("timeline_reader.png");
    const QList<AccessibleElement> elements = shownAccessibleElements(scene.window());

    // Each row is one element: what it shows, then its tags and "BUSTED".
    int flagged = 0;
    for (QQuickItem *row : scene.items("eventRow")) {
        if (!row->isVisible())
            continue;
        // Rebuilds the accessible name from the row's own properties: time, name and detail, then
        // one tag per sensor (mic becomes MIC, camera becomes CAM, any other becomes NET), then
        // BUSTED if flagged. For example, a flagged row with sensors ["camera"] ends in ", CAM,
        // BUSTED".
        QString expected = row->property("time").toString() + QStringLiteral(", ") + row->property("name").toString()
            + QStringLiteral(", ") + row->property("detail").toString();
        for (const QString &sensor : row->property("sensors").toStringList())
            expected += sensor == QStringLiteral("mic") ? QStringLiteral(", MIC")
                : sensor == QStringLiteral("camera")    ? QStringLiteral(", CAM")
                                                        : QStringLiteral(", NET");
        if (row->property("flagged").toBool()) {
            expected += QStringLiteral(", BUSTED");
            ++flagged;
        }
        const AccessibleElement *element = findAccessible(elements, QAccessible::Button, expected);
        // On failure this prints the expected name and every shown element, so a mismatch can be
        // read off directly.
        ASSERT_TRUE(element) << expected.toStdString() << "\n" << describeAccessible(elements);
        // No children means a reader hears the row as one element, not its parts one by one.
        EXPECT_EQ(element->childCount, 0);
    }
    // The full day has at least one flagged row, so the BUSTED branch above is exercised.
    EXPECT_GE(flagged, 1);
    // The tags are heard only inside each row's name and must not also be separate static texts.
    for (const char *tag : {"MIC", "CAM", "NET", "BUSTED"})
        EXPECT_FALSE(findAccessible(elements, QAccessible::StaticText, QLatin1String(tag))) << tag;

    // The busted lead and tail are joined into one string, so they are checked as a single text.
    expectStaticTexts(scene.window(),
                      {scene.item("dateLine")->property("text").toString(),
                       scene.item("summaryCountLine")->property("text").toString(),
                       m_window->summary()->bustedLead() + m_window->summary()->bustedTail()});
    // The chart is one element; its hour labels are not read one by one.
    expectShownTextsReachAReader(scene.window(), m_window->summary()->axisLabels());
}

TEST_F(TimelineScene, AReaderHearsThePickedAppLine)
{
    fillFullDay();
    m_window->setRange(TimelineRange::Week);
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 8; }));
    // The picked-app line reads as its chip text and count, and the way back is a button named
    // "Show all apps".
    expectStaticTexts(scene.window(),
                      {QStringLiteral("Just Zoom"), QStringLiteral("3 of 8 events in the past 7 days")});
    EXPECT_TRUE(
        findAccessible(shownAccessibleElements(scene.window()), QAccessible::Button, QStringLiteral("Show all apps")));
}

TEST_F(TimelineScene, TabReachesTheSearchFieldAndTypingSearches)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    QQuickItem *input = scene.item("searchInput");
    ASSERT_TRUE(input);
    QQuickWindow *window = scene.window();
    // Keyboard events reach the window only once it is active.
    window->requestActivate();
    // Forward from the window's start, and back round from there.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Backtab");
        // Each pass starts again from the sidebar, so the Backtab pass walks back round from the
        // same place the Tab pass started.
        scene.item("sidebar")->forceActiveFocus();
        bool reached = false;
        // Sixty presses bound the walk, so a focus chain that never reaches the field fails
        // instead of spinning forever.
        for (int i = 0; i < 60 && !reached; ++i) {
            QTest::keyClick(window, key);
            reached = window->activeFocusItem() == input;
        }
        EXPECT_TRUE(reached);
    }
    // The Backtab pass ended on the field, so the typing below goes into it.
    ASSERT_EQ(window->activeFocusItem(), input);
    for (const char letter : {'z', 'o', 'o', 'm'})
        QTest::keyClick(window, letter);
    // Typing updates the model's search directly, with nothing else pressed.
    EXPECT_EQ(m_window->search(), QStringLiteral("zoom"));
    // Tab leaves the field for the next control rather than typing a tab.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_NE(window->activeFocusItem(), input);
    // The search is unchanged after Tab, so no tab character was typed into it.
    EXPECT_EQ(m_window->search(), QStringLiteral("zoom"));
}

TEST_F(TimelineScene, EveryControlTheKeyboardReachesShowsWhereItIs)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    QQuickWindow *window = scene.window();
    window->requestActivate();
    // The window opens on its first filter, with no ring until the keyboard moves.
    EXPECT_EQ(window->activeFocusItem(), scene.anyItem("filter_all"));
    // Focus set at start-up is not from the keyboard, so no focus ring is drawn yet.
    EXPECT_TRUE(shownFocusRings(window).isEmpty());

    // Keeps the tab stops the helper walked, so the loops below can stop if focus ever leaves
    // them.
    const QList<QQuickItem *> stops = expectEveryTabStopShowsItsFocus(window);
    for (const char *name : {"filter_mic", "filter_busted", "searchInput"})
        EXPECT_TRUE(stops.contains(scene.anyItem(name))) << name;

    // Pictures of a filter, the search field and a summary entry with the ring.
    scene.anyItem("filter_all")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Tab);
    // One Tab from the first filter must land on the next filter, which is the state the picture
    // shows.
    ASSERT_EQ(window->activeFocusItem(), scene.anyItem("filter_mic"));
    scene.picture("timeline_focus_filter.png");
    scene.anyItem("filter_all")->forceActiveFocus();
    // Stops on the search field, or as soon as focus lands on an item outside the recorded stops.
    while (window->activeFocusItem() != scene.item("searchInput") && stops.contains(window->activeFocusItem()))
        QTest::keyClick(window, Qt::Key_Tab);
    scene.picture("timeline_focus_search.png");
    // A click on a filter shows no ring.
    const QQuickItem *busted = scene.anyItem("filter_busted");
    // A click 30 px in at mid-height hits the button. Focus that comes from the pointer shows no
    // ring.
    QTest::mouseClick(window, Qt::LeftButton, {}, busted->mapToScene(QPointF(30, busted->height() / 2)).toPoint());
    EXPECT_TRUE(shownFocusRings(window).isEmpty());
}

TEST_F(TimelineScene, EveryControlTheKeyboardReachesShowsWhereItIsWithAPickedApp)
{
    fillFullDay();
    m_window->setRange(TimelineRange::Week);
    m_window->pickApp(QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"));
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 8; }));
    ASSERT_TRUE(waitUntil([this] { return m_window->profilePanel()->hasProfile(); }));
    QQuickWindow *window = scene.window();
    window->requestActivate();
    const QList<QQuickItem *> stops = expectEveryTabStopShowsItsFocus(window);
    // The picked app's own button, lime, with the ring inside it.
    QQuickItem *picked = nullptr;
    // The picked app's button is the stop that is selected and carries Zoom's bundle ID. If more
    // than one matches, the last one wins.
    for (QQuickItem *stop : stops) {
        if (stop->property("selected").toBool()
            && stop->property("bundleID").toString() == QStringLiteral("us.zoom.xos"))
            picked = stop;
    }
    ASSERT_TRUE(picked);
    scene.anyItem("filter_all")->forceActiveFocus();
    // Tabs forward from the first filter until the picked app's button holds focus, so the picture
    // shows its ring.
    while (window->activeFocusItem() != picked && stops.contains(window->activeFocusItem()))
        QTest::keyClick(window, Qt::Key_Tab);
    scene.picture("timeline_focus_picked_app.png");
}

TEST_F(TimelineScene, NothingTappedToday)
{
    // No data, and a window at the smallest size the window allows.
    Scene scene(*m_window, 1080, 600);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // With no rows to count, the end of loading is the only sign that the first view has arrived.
    ASSERT_TRUE(waitUntil([this] { return !m_window->loading(); }));
    const QImage image = scene.picture("timeline_empty.png");
    EXPECT_EQ(scene.item("emptyState")->property("title").toString(), QStringLiteral("Nothing tapped today. Nice."));
    // Made before the first view arrived, the sidebar still lays its five
    // buttons out one under the other, above the export button.
    qreal below = 0;
    // Each button must sit 3 + 16 px from the window's left, be 237 - 2 * 16 = 205 px wide and at
    // least 44 px tall, and start at least 6 px below the bottom of the one before. below starts
    // at 0, so the first button only has to be at y 6 or lower down.
    for (const char *name : {"filter_all", "filter_mic", "filter_camera", "filter_network", "filter_busted"}) {
        SCOPED_TRACE(name);
        QQuickItem *button = scene.items(name).value(0);
        ASSERT_TRUE(button);
        const QPointF at = button->mapToScene(QPointF(0, 0));
        EXPECT_EQ(at.x(), 3 + 16);
        EXPECT_EQ(button->width(), 237 - 2 * 16);
        EXPECT_GE(button->height(), 44);
        EXPECT_GE(at.y(), below + 6);
        below = at.y() + button->height();
    }
    // The first button starts 23 px below the sidebar's top.
    EXPECT_EQ(scene.items("filter_all").value(0)->mapToScene(QPointF(0, 0)).y(),
              scene.item("sidebar")->mapToScene(QPointF(0, 0)).y() + 23);
    EXPECT_LT(below, scene.item("exportButton")->mapToScene(QPointF(0, 0)).y());
    EXPECT_FALSE(scene.item("exportButton")->isEnabled());
    // Too narrow for one header line: the picker goes under the title.
    EXPECT_GT(scene.item("pickerRow")->y(), 0);
}

TEST_F(TimelineScene, AMonthOfHistory)
{
    fillMonth();
    m_window->setRange(TimelineRange::Month);
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // fillMonth gives over 250 rows, so this waits for the whole month.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() > 250; }));
    scene.picture("timeline_month.png");
    // However long the app list, the export button stays in the window.
    QQuickItem *exportButton = scene.item("exportButton");
    EXPECT_GT(exportButton->height(), 40);
    // The button's bottom edge, mapped into the scene, must not pass the window's height.
    EXPECT_LE(exportButton->mapToScene(QPointF(0, exportButton->height())).y(), scene.window()->height());
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Past 30 days"));
    // Every one of fillMonth's twelve apps is listed.
    EXPECT_EQ(m_window->apps()->items().size(), 12);
}

TEST_F(TimelineScene, AListThatStartsOverKeepsItsPlace)
{
    fillMonth();
    m_window->setRange(TimelineRange::Month);
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // Building must also be over, so the list no longer changes under the scroll below.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() > 250 && !m_window->building(); }));
    auto *list = qobject_cast<QQuickItem *>(scene.item("timelineList"));
    ASSERT_TRUE(list);
    // Scrolls deep into the list, so keeping the place can be told apart from going back to the
    // top.
    list->setProperty("contentY", 3000);
    QTest::qWait(50);
    // The first row from the top of the list down.
    auto topRow = [&] {
        // Probes the middle of the view every 10 px through its top 400 px, and maps the first
        // index hit to a row key. If nothing is hit, it returns an empty string.
        for (int y = 0; y < 400; y += 10) {
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                                      Q_ARG(qreal, list->property("contentY").toReal() + y));
            if (index >= 0)
                return m_window->list()->rowAt(index);
        }
        return QString();
    };
    const QString top = topRow();
    ASSERT_FALSE(top.isEmpty());
    // The top row's app name, lowercased below, becomes the search. That keeps that app's rows,
    // and with them the top row.
    const QString name = m_window->list()->items()[m_window->list()->indexOfRow(top)].name;

    // The search keeps one app's rows and clearing it brings every row back:
    // both start the list over, and it comes back to the same row.
    QSignalSpy resets(m_window->list(), &QAbstractItemModel::modelReset);
    m_window->setSearch(name.toLower());
    ASSERT_TRUE(waitUntil([this] { return !m_window->building(); }));
    m_window->setSearch({});
    ASSERT_TRUE(waitUntil([this] { return !m_window->building(); }));
    QTest::qWait(50);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(topRow(), top);
    // Still past 2000 px after both resets, so the view did not jump back to the top.
    EXPECT_GT(list->property("contentY").toReal(), 2000);
}

TEST_F(TimelineScene, ALongPickedAppNameKeepsToItsColumnAtTheMinimumSize)
{
    fillFullDay();
    // Adds two uses on the main day and the day before. With fillFullDay's eight rows, the month
    // holds ten, two of them this app's.
    use("org.mozilla.firefox.developer", "Firefox Developer Edition", Sensor::mic, local(2026, 3, 10, 9, 0),
        local(2026, 3, 10, 9, 20));
    use("org.mozilla.firefox.developer", "Firefox Developer Edition", Sensor::camera, local(2026, 3, 9, 9, 0),
        local(2026, 3, 9, 9, 20));
    m_window->setRange(TimelineRange::Month);
    m_window->pickApp(QStringLiteral("org.mozilla.firefox.developer"), QStringLiteral("Firefox Developer Edition"));
    Scene scene(*m_window, 1080, 600);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    // There is no fixed row count to wait for here, so this waits until the texts have loaded and
    // building is over.
    ASSERT_TRUE(waitUntil([this] { return m_window->texts().loaded && !m_window->building(); }));
    ASSERT_TRUE(waitUntil([this] { return m_window->profilePanel()->hasProfile(); }));
    scene.picture("timeline_long_picked_app.png");

    QQuickItem *middle = scene.item("middleColumn");
    // The right edge the header and rows must keep to: the middle column's right edge less 28 px.
    const qreal right = middle->mapToScene(QPointF(middle->width(), 0)).x() - 28;
    QQuickItem *count = scene.item("pickedAppCount");
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("2 of 10 events in the past 30 days"));
    EXPECT_GE(count->width(), count->implicitWidth());
    // Half a pixel of slack allows for fractional positions.
    EXPECT_LE(count->mapToScene(QPointF(count->width(), 0)).x(), right + 0.5);
    // The name is one line and gives way.
    QQuickItem *name = scene.item("pickedAppName");
    // Narrower than its implicit width and on one line: the name is cut, not wrapped.
    EXPECT_LT(name->width(), name->implicitWidth());
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    QQuickItem *chip = scene.item("pickedAppChip");
    // The chip must end at or before the count's start.
    EXPECT_LE(chip->mapToScene(QPointF(chip->width(), 0)).x(), count->mapToScene(QPointF(0, 0)).x());
    // The rows stay in the column, their sensor tags whole.
    EXPECT_LE(scene.item("timelineList")->width(), middle->width());
    const QList<QQuickItem *> rows = scene.items("eventRow");
    ASSERT_FALSE(rows.isEmpty());
    for (QQuickItem *row : rows)
        EXPECT_LE(row->mapToScene(QPointF(row->width(), 0)).x(), right + 0.5);
}

// The chip shows a name whole wherever it fits, whatever fraction of a pixel
// its width ends in; only a name longer than the room beside the count is cut.
TEST_F(TimelineScene, ThePickedAppChipShowsEveryNameThatFitsWhole)
{
    const QStringList names = {QStringLiteral("App 1"),          QStringLiteral("App 2"),
                               QStringLiteral("App 3"),          QStringLiteral("App 4"),
                               QStringLiteral("App 5"),          QStringLiteral("App 6"),
                               QStringLiteral("App 7"),          QStringLiteral("App 8"),
                               QStringLiteral("App 9"),          QStringLiteral("Zoom"),
                               QStringLiteral("Firefox"),        QStringLiteral("OBS Studio"),
                               QStringLiteral("Signal Desktop"), QStringLiteral("Firefox Developer Edition")};
    for (int i = 0; i < names.size(); ++i) {
        // Each app gets one 30-second mic use, each starting a minute after the one before, so all
        // fourteen fall on one day.
        const Date start = local(2026, 3, 10, 9, i);
        use(QStringLiteral("org.example.app%1").arg(i).toUtf8().constData(), names[i].toUtf8().constData(), Sensor::mic,
            start, start + 30);
    }
    m_window->pickApp(QStringLiteral("org.example.app0"), names[0]);
    Scene scene(*m_window, 1080, 700);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->texts().loaded && !m_window->building(); }));
    QQuickItem *name = scene.item("pickedAppName");
    QQuickItem *chip = scene.item("pickedAppChip");
    QQuickItem *count = scene.item("pickedAppCount");
    ASSERT_TRUE(name && chip && count);
    // Widths from the window's least to a large screen's, in uneven steps so
    // that the chip starts at many fractions of a pixel.
    for (int width = 1080; width <= 1440; width += 23) {
        scene.window()->resize(width, 700);
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString() + " at " + std::to_string(width));
            // Picks each app in turn on the same scene, so the chip is laid out again for every
            // name.
            m_window->pickApp(QStringLiteral("org.example.app%1").arg(i), names[i]);
            ASSERT_TRUE(
                waitUntil([&] { return name->property("text").toString() == QStringLiteral("Just ") + names[i]; }));
            // Lets layout catch up with the new text before anything is measured.
            processPendingEvents();
            // The room: from the chip's start to the count, less the spacing.
            const qreal room = count->mapToScene(QPointF(0, 0)).x() - 10 - chip->mapToScene(QPointF(0, 0)).x();
            const bool fits = chip->implicitWidth() <= room;
            // The name must be marked cut exactly when the chip's implicit width exceeds the room.
            EXPECT_EQ(name->property("truncated").toBool(), !fits)
                << name->width() << " for " << name->implicitWidth() << ", room " << room;
            if (fits) {
                EXPECT_GE(name->width(), name->implicitWidth());
            }
            EXPECT_LE(chip->mapToScene(QPointF(chip->width(), 0)).x(), count->mapToScene(QPointF(0, 0)).x());
            // Only one combination is saved, so there is a single picture of the chip.
            if (width == 1080 && names[i] == QStringLiteral("App 2"))
                scene.picture("timeline_picked_app_chip.png");
        }
    }
}

// A name cut short is followed by its detail directly: " · " comes right
// after the last character drawn, not after the room the name was given.
TEST_F(TimelineScene, AnElidedNameIsFollowedByItsDetail)
{
    // Long enough to be cut at both widths in the app's fonts and in the system's.
    for (const char *name : {"Extraordinarily Long App Name For Recording Meetings, Calls And Interviews",
                             "A Very Long Name For A Voice Recorder App That Also Records The Screen",
                             "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
                             "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", "Zoom", "Firefox Developer Edition"}) {
        // Gives each name its own start, under 300 seconds after nine, from the name's hash. Each
        // use lasts 3960 seconds, and the six names make six rows.
        const Date start = local(2026, 3, 10, 9, 0) + 60 * qHash(QByteArray(name)) % 300;
        use(QByteArray("org.example.").append(name).constData(), name, Sensor::mic, start, start + 3960);
    }
    for (const int width : {1080, 1280}) {
        // A fresh scene for each width. The model is shared, so its rows are already there.
        Scene scene(*m_window, width, 800);
        ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
        ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 6; }));
        processPendingEvents();
        if (width == 1080)
            scene.picture("timeline_elided_names.png");
        int cut = 0;
        for (QQuickItem *row : scene.items("eventRow")) {
            auto *name = row->findChild<QQuickItem *>(QStringLiteral("nameText"));
            auto *detail = row->findChild<QQuickItem *>(QStringLiteral("detailText"));
            ASSERT_TRUE(name && detail);
            SCOPED_TRACE(name->property("text").toString().toStdString() + " at " + std::to_string(width));
            // contentWidth is the width of the text actually drawn, which is less than the item's
            // width when the name is cut.
            const qreal drawn = name->property("contentWidth").toReal();
            cut += name->property("truncated").toBool();
            // The detail's x, in the row's coordinates, must be within half a pixel of the drawn
            // width, so the separator follows the last character shown.
            EXPECT_NEAR(detail->x(), drawn, 0.5) << "given " << name->width();
        }
        // At least two of the long names must be cut at each width, so the check above covers cut
        // names.
        EXPECT_GE(cut, 2);
    }
}

// The view hands the user's picks to the model as its enums.
TEST_F(TimelineScene, TheFilterButtonsAndTheRangePickerSetTheWindowsChoices)
{
    fillFullDay();
    Scene scene(*m_window);
    ASSERT_TRUE(scene.errors.isEmpty()) << scene.errors.toStdString();
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 7; }));
    QQuickWindow *window = scene.window();
    const QQuickItem *busted = scene.anyItem("filter_busted");
    ASSERT_TRUE(busted);
    // A click 30 px into the busted filter at mid-height.
    QTest::mouseClick(window, Qt::LeftButton, {}, busted->mapToScene(QPointF(30, busted->height() / 2)).toPoint());
    EXPECT_EQ(m_window->filter(), TimelineFilter::Busted);

    // The range picker's second segment.
    QQuickItem *week = nullptr;
    // An empty name collects every unnamed item. The range segment is picked out by having a
    // pick() method and an index of 1, the second segment. If more than one matches, the last one
    // wins.
    for (QQuickItem *item : scene.items("")) {
        if (item->metaObject()->indexOfMethod("pick()") >= 0 && item->property("index").toInt() == 1)
            week = item;
    }
    ASSERT_TRUE(week);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      week->mapToScene(QPointF(week->width() / 2, week->height() / 2)).toPoint());
    EXPECT_EQ(m_window->range(), TimelineRange::Week);
    // The week brings in the earlier Zoom use, so the window has eight rows once building is over.
    ASSERT_TRUE(waitUntil([this] { return m_window->rows().size() == 8 && !m_window->building(); }));
    EXPECT_TRUE(week->property("selected").toBool());
    EXPECT_EQ(m_window->texts().heading, QStringLiteral("Past 7 days"));
}
