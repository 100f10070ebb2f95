// SPDX-License-Identifier: MIT
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QAccessible>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The kit's controls read through the same interfaces the accessibility bus
// reads (QAccessibleInterface), not through their QML properties.
class KitAccessibility : public ::testing::Test
{
protected:
    // Loads accessibility.qml from the fixture directory given at build time. It then shows the
    // window and waits until it is exposed, so the tests' clicks and key presses reach a window on
    // screen.
    void SetUp() override
    {
        QQmlComponent component(&m_engine,
                                QUrl::fromLocalFile(QStringLiteral(KIVIMO_KIT_FIXTURES "/accessibility.qml")));
        // The component's root must be a QQuickWindow; anything else, or a failed load, leaves
        // m_window null, and the assertion prints the component's errors.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Both search all of the window's QObject descendants by object name and give null when none
    // matches.
    QObject *object(const char *name) const { return m_window->findChild<QObject *>(QLatin1String(name)); }
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }

    // The control by its object name, or, given a name, the element of that
    // accessible name inside it (a picker's segment).
    QAccessibleInterface *accessible(const char *objectName, const char *inside = nullptr) const
    {
        // Null when no object of that name exists or it has no accessible interface; the search
        // inside is then skipped.
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(object(objectName));
        return control && inside ? find(control, QString::fromUtf8(inside)) : control;
    }

    // Depth-first: each child is compared by accessible name before its own children are searched,
    // so the first match in tree order wins. Null children are skipped, and null means no match.
    static QAccessibleInterface *find(QAccessibleInterface *root, const QString &name)
    {
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface *child = root->child(i);
            if (!child)
                continue;
            if (child->text(QAccessible::Name) == name)
                return child;
            if (QAccessibleInterface *found = find(child, name))
                return found;
        }
        return nullptr;
    }

    // The items drawn under `root`, in drawing order, of this object name
    // (any when empty); a Repeater's delegates are no QObject children.
    static QList<QQuickItem *> drawn(QQuickItem *root, const QString &name)
    {
        // Pre-order: each child comes before its descendants, and siblings keep childItems order,
        // so index n below is the n-th ring drawn.
        QList<QQuickItem *> found;
        for (QQuickItem *child : root->childItems()) {
            if (name.isEmpty() || child->objectName() == name)
                found.append(child);
            found.append(drawn(child, name));
        }
        return found;
    }

    // How often an action name occurs in an action list.
    static int count(const QStringList &actions, const QString &action) { return int(actions.count(action)); }

    // An integer property of the root window; the tests read it before and after an action to see
    // that the action ran.
    int counter(const char *name) const { return m_window->property(name).toInt(); }

    // Declared before m_window, so it is destroyed after it; the window was created through this
    // engine.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

// Each row reads the role, name, description and the checkable, checked and selected bits through
// QAccessibleInterface. `element` names a segment or text inside the control, or is null for the
// control itself.
TEST_F(KitAccessibility, ControlsGiveTheirRoleNameAndState)
{
    struct Case
    {
        const char *title;
        const char *objectName;
        const char *element;
        QAccessible::Role role;
        const char *name;
        bool checkable;
        bool checked;
        bool selected;
        const char *description;
    };
    const Case cases[] = {
        // Shown as the system reports it, though a click never flips it.
        {"a switch the system holds", "systemSwitch", nullptr, QAccessible::CheckBox, "Watch the network", true, false,
         false, ""},
        {"a disabled switch that is on", "lockedSwitch", nullptr, QAccessible::CheckBox, "Open at login", true, true,
         false, "unavailable"},
        // In force since the window opened, never picked by the user.
        {"the segment in force", "picker", "7 days", QAccessible::RadioButton, "7 days", true, true, true, ""},
        {"a segment not in force", "picker", "30 days", QAccessible::RadioButton, "30 days", true, false, false, ""},
        {"the picker", "picker", nullptr, QAccessible::Grouping, "Keep history for", false, false, false, ""},
        {"the kit's Close", "close", nullptr, QAccessible::Button, "Close", false, false, false, ""},
        {"a caller's button on a kit label", "exportButton", nullptr, QAccessible::Button, "Export CSV", false, false,
         false, "Saves the rows on screen as a spreadsheet file"},
        {"a heading", "heading", nullptr, QAccessible::Heading, "History", false, false, false, ""},
        // A card's text, though the card is a Controls template.
        {"a stat tile's text", "tile", "3 used the mic", QAccessible::StaticText, "3 used the mic", false, false, false,
         "Counted since midnight"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QAccessibleInterface *element = accessible(c.objectName, c.element);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), c.role);
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8(c.description));
        // The state's fields are bitfields, so bool() makes them comparable with the row's flags.
        const QAccessible::State state = element->state();
        EXPECT_EQ(bool(state.checkable), c.checkable);
        EXPECT_EQ(bool(state.checked), c.checked);
        EXPECT_EQ(bool(state.selected), c.selected);
    }
}

// A text its caller hides, and a button's label, which the button names,
// leave nothing on the bus; the tile says its text once.
TEST_F(KitAccessibility, TextsAreSaidOnceAndNeverWhereHidden)
{
    // The window's interface is the root of the whole accessible tree.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    ASSERT_TRUE(window);
    QStringList names;
    // A std::function rather than a plain lambda, so that collect can call itself. Every child's
    // name is taken before its own children are visited.
    std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface *child = node->child(i)) {
                names.append(child->text(QAccessible::Name));
                collect(child);
            }
        }
    };
    collect(window);
    // On failure the whole name list, joined by "|", is printed.
    EXPECT_EQ(names.count(QStringLiteral("3 used the mic")), 1) << names.join(u'|').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("Export CSV")), 1) << names.join(u'|').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("MIC")), 0) << names.join(u'|').toStdString();
}

// Each press goes through QAccessibleActionInterface, as the accessibility bus would send it. A
// control with a counter must raise it by exactly one, and each effect is polled for up to 2000
// ms.
TEST_F(KitAccessibility, PressRunsTheControlOnce)
{
    struct Case
    {
        const char *title;
        const char *objectName;
        const char *element;
        const char *counter;
        std::function<bool(QQuickWindow &)> effect;
    };
    // For controls whose counter is all there is to check.
    const auto nothing = [](QQuickWindow &) { return true; };
    const Case cases[] = {
        // Asks the system; shows nothing until the system answers.
        {"a switch the system holds", "systemSwitch", nullptr, "switchRequests",
         [](QQuickWindow &w) {
             // The press only asks the system, so the switch must still read unchecked.
             return !w.findChild<QObject *>(QStringLiteral("systemSwitch"))->property("checked").toBool();
         }},
        {"a segment", "picker", "30 days", nullptr,
         [](QQuickWindow &w) { return w.property("period").toString() == QLatin1String("month"); }},
        {"the kit's Close", "close", nullptr, "closes", nothing},
        {"a caller's button", "exportButton", nullptr, "exports", nothing},
        {"a menu button", "menuButton", nullptr, nullptr,
         [](QQuickWindow &w) { return w.findChild<QObject *>(QStringLiteral("menu"))->property("opened").toBool(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QAccessibleInterface *element = accessible(c.objectName, c.element);
        ASSERT_TRUE(element);
        QAccessibleActionInterface *actions = element->actionInterface();
        ASSERT_TRUE(actions);
        // Rows without a counter skip both reads.
        const int before = c.counter ? counter(c.counter) : 0;
        actions->doAction(QAccessibleActionInterface::pressAction());
        if (c.counter) {
            EXPECT_EQ(counter(c.counter), before + 1);
        }
        // Polled, so effects that show up only after the event loop runs still count.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.effect(*m_window); }, 2000));
    }

    // The system's answer reaches the switch's state.
    m_window->setProperty("systemOn", true);
    EXPECT_TRUE(accessible("systemSwitch")->state().checked);
    // The pick moved the selection.
    EXPECT_TRUE(accessible("picker", "30 days")->state().selected);
    // The segment in force before the press is no longer selected.
    EXPECT_FALSE(accessible("picker", "7 days")->state().selected);
}

// Press must be listed exactly once, and toggle at most once, for the switch, a picker segment and
// Close.
TEST_F(KitAccessibility, KitControlsListEachActionOnce)
{
    using Element = std::pair<const char *, const char *>;
    // Each pair is an object name and, for the picker, the accessible name of one segment.
    for (auto [objectName, element] :
         {Element{"systemSwitch", nullptr}, Element{"picker", "1 day"}, Element{"close", nullptr}}) {
        SCOPED_TRACE(objectName);
        QAccessibleInterface *control = accessible(objectName, element);
        ASSERT_TRUE(control && control->actionInterface());
        const QStringList names = control->actionInterface()->actionNames();
        EXPECT_EQ(count(names, QAccessibleActionInterface::pressAction()), 1) << names.join(u',').toStdString();
        EXPECT_LE(count(names, QAccessibleActionInterface::toggleAction()), 1) << names.join(u',').toStdString();
    }
}

// The menu is opened with its button's press action. Once it reports opened, its Settings entry is
// pressed the same way, which must count one choice and close the menu.
TEST_F(KitAccessibility, MenuItemPressChoosesIt)
{
    QAccessibleInterface *menuButton = accessible("menuButton");
    ASSERT_TRUE(menuButton && menuButton->actionInterface());
    menuButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QObject *menu = object("menu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(object("settingsItem"));
    ASSERT_TRUE(entry && entry->actionInterface());
    EXPECT_EQ(entry->text(QAccessible::Name), QStringLiteral("Settings…"));
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(counter("settingsChoices"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 2000));
}

// With canExport false, the button's description gains ", unavailable" and a press counts nothing;
// turning it back on restores the plain description. The locked switch stays on through both a
// press and a toggle.
TEST_F(KitAccessibility, DisabledControlsSaySoAndDoNothing)
{
    QAccessibleInterface *button = accessible("exportButton");
    ASSERT_TRUE(button);
    m_window->setProperty("canExport", false);
    EXPECT_EQ(button->text(QAccessible::Description),
              QStringLiteral("Saves the rows on screen as a spreadsheet file, unavailable"));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(counter("exports"), 0);
    m_window->setProperty("canExport", true);
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Saves the rows on screen as a spreadsheet file"));

    QAccessibleInterface *locked = accessible("lockedSwitch");
    ASSERT_TRUE(locked);
    locked->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    locked->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The QML property, not the accessible state, shows that the press and the toggle changed
    // nothing.
    EXPECT_TRUE(object("lockedSwitch")->property("checked").toBool());
}

// Tab walks the kit's controls in order, Space works the one it reached, and
// only the control the keyboard reached wears the ring; pictures of each go
// to the build tree.
TEST_F(KitAccessibility, TheKeyboardReachesEveryControlAndTheRingShowsWhere)
{
    // The rings of one object name drawn under a control, in drawing order. index picks a picker
    // segment's ring, -1 reads as the first, and null comes back when the control or that ring is
    // missing.
    auto ringOf = [this](const char *control, const char *ring, int index = -1) -> QQuickItem * {
        QQuickItem *owner = item(control);
        if (!owner)
            return nullptr;
        const QList<QQuickItem *> rings = drawn(owner, QLatin1String(ring));
        return rings.size() > qsizetype(index < 0 ? 0 : index) ? rings.at(index < 0 ? 0 : index) : nullptr;
    };
    // Counts every visible item under the content item whose object name ends in "FocusRing"; each
    // stop expects exactly one.
    auto shownRings = [this] {
        int shown = 0;
        for (QQuickItem *ring : drawn(m_window->contentItem(), QString())) {
            if (ring->objectName().endsWith(QLatin1String("FocusRing")) && ring->isVisible())
                ++shown;
        }
        return shown;
    };

    // A click works the switch but draws no ring.
    QQuickItem *toggle = item("systemSwitch");
    ASSERT_TRUE(toggle);
    // The click lands at (20, 22) in the switch's own coordinates, mapped to the scene.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(20, 22)).toPoint());
    EXPECT_EQ(counter("switchRequests"), 1);
    EXPECT_EQ(shownRings(), 0);
    // The system answers and the knob springs over before the pictures.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return toggle->property("checked").toBool() && toggle->property("knobPosition").toReal() == 1.0; },
        5000));

    // One Tab stop: the control, the object name of its ring, the segment index or -1, and the
    // picture to save, if any.
    struct Stop
    {
        const char *control;
        const char *ring;
        int segment;
        const char *picture;
    };
    // The disabled switch is passed over.
    const Stop stops[] = {
        {"systemSwitch", "cardFocusRing", -1, "focus_switch.png"},
        {"close", "cardFocusRing", -1, "focus_close.png"},
        {"picker", "segmentFocusRing", 0, "focus_segment.png"},
        {"picker", "segmentFocusRing", 1, nullptr},
        {"picker", "segmentFocusRing", 2, nullptr},
        {"exportButton", "cardFocusRing", -1, "focus_caller_button.png"},
        {"menuButton", "cardFocusRing", -1, nullptr},
    };
    // Each Tab must show the expected ring and no other. Pictures are saved under the
    // KIVIMO_KIT_PICTURES directory given at build time.
    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.control + std::string(" ") + std::to_string(stop.segment));
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QQuickItem *ring = ringOf(stop.control, stop.ring, stop.segment);
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->isVisible());
        EXPECT_EQ(shownRings(), 1);
        if (stop.picture)
            m_window->grabWindow().save(QStringLiteral(KIVIMO_KIT_PICTURES "/") + QLatin1String(stop.picture));
    }

    // Space works what the keyboard reached.
    QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    // The loop ends on menuButton, so one Backtab reaches exportButton and Space counts one
    // export.
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    EXPECT_EQ(counter("exports"), 1);
    // Another Backtab reaches the third picker segment, whose Space sets the period to "month".
    QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    EXPECT_EQ(m_window->property("period").toString(), QStringLiteral("month"));
    // Four more Backtabs pass segments 1 and 0 and Close and reach the switch. Space then raises
    // its requests to two, counting the earlier click.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
    EXPECT_EQ(m_window->activeFocusItem(), toggle);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    EXPECT_EQ(counter("switchRequests"), 2);
}

} // namespace
