// SPDX-License-Identifier: MIT
#include <memory>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "kit/register_fonts.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/welcome_model.h"
#include "support/accessible_tree.h"
#include "support/focus_walk.h"
#include "support/recording_window_actions.h"
#include "support/sensor_monitor_fixture.h"

#include "login_home.h"
#include "network_watch_rig.h"

namespace {

// Each test builds a monitor, a model and a QML scene over it, saves a picture of the scene, then
// checks the items by object name.
class Pictures : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // The static flag makes font registration happen once per process, however many tests run.
        static const bool fonts = [] {
            registerFonts();
            return true;
        }();
        Q_UNUSED(fonts)
        ASSERT_TRUE(m_home.isValid());
        // Notifications start authorized; a test that needs another answer sets it after SetUp.
        m_center.setAuthorization(NotificationAuthorization::authorized);
    }

    WatchServices services(NetworkWatch *network, bool installed = true)
    {
        // installed defaults to true, so the models see an installed copy unless a test says
        // otherwise.
        return WatchServices{m_center, m_loginItem, m_workspace, network, installed};
    }

    // Creates the scene as the app's window controller does, shows it and
    // keeps its picture in the build tree.
    QQuickWindow *show(const char *type, QObject *model, const QString &picture)
    {
        QQmlComponent component(&m_engine);
        // The scene is built from a one-line QML source naming the type from the Kivimo.Settings
        // module; the empty URL means no base for relative imports.
        component.setData(QByteArray("import Kivimo.Settings\n") + type + " {}\n", QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Returning null lets each caller's ASSERT_TRUE on the window end the test, rather than
        // crashing on a missing scene.
        if (!component.isReady())
            return nullptr;
        // Replacing m_window destroys any previous window first; the model is set as an initial
        // property, so bindings see it from the start.
        m_window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})));
        EXPECT_TRUE(m_window) << component.errorString().toStdString();
        if (!m_window)
            return nullptr;
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Let the first refresh and the layout settle.
        runEventsFor(100);
        // The picture is taken after the settle, so it shows the laid-out scene; it is saved under
        // the test's picture folder with the given file name.
        m_image = m_window->grabWindow();
        m_image.save(QStringLiteral(KIVIMO_SETTINGS_PICTURES "/") + picture);
        return m_window.get();
    }

    // Delegates of a repeater are not the window's QObject children: walk
    // the visual tree.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        // Depth-first, the root before its children, children in their visual order; the first
        // match wins, so repeated names find the earliest one.
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name) { return find(m_window->contentItem(), QLatin1String(name)); }
    // A click at the middle of the item, as the pointer makes it.
    void click(QQuickItem *target)
    {
        // Maps the item's centre into scene coordinates, so the press lands on whatever is drawn
        // there, as a real pointer would.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    static QQuickItem *item(QQuickItem *root, const char *name) { return find(root, QLatin1String(name)); }

    SettingsModel *settingsModel(NetworkWatch *network)
    {
        // The window is destroyed before the old model, because its bindings still point at it;
        // replacing m_model then destroys the old model.
        m_window.reset();
        auto model = std::make_unique<SettingsModel>(*m_monitor, m_store.get(), services(network), m_updates,
                                                     m_defaults, m_clock, m_calendar, m_actions);
        // The raw pointer is returned for the test; m_model owns the model.
        SettingsModel *made = model.get();
        m_model = std::move(model);
        return made;
    }
    WelcomeModel *welcomeModel(NetworkWatch *network)
    {
        m_window.reset();
        auto model =
            std::make_unique<WelcomeModel>(*m_monitor, services(network), m_defaults, m_clock, m_calendar, m_actions);
        WelcomeModel *made = model.get();
        m_model = std::move(model);
        return made;
    }

    void threeRulings()
    {
        // Each app used the mic from 3600 to 3000 seconds before the clock's now, so each appears
        // in the store before a ruling is set.
        for (const char *app : {"us.zoom.Zoom", "org.mozilla.firefox", "com.discordapp.Discord"})
            pastUse(QLatin1String(app), Sensor::mic, m_clock.time - 3600, m_clock.time - 3000);
        // Gives the three apps readable names straight in the store, so the rows show names rather
        // than bundle ids.
        StoreProbe::run(*m_store,
                        QStringLiteral("UPDATE apps SET name = CASE bundle_id WHEN 'us.zoom.Zoom' THEN 'Zoom' "
                                       "WHEN 'org.mozilla.firefox' THEN 'Firefox' ELSE 'Discord' END"));
        // One ruling per sensor: camera kept an eye on, network and mic let slide.
        m_monitor->setRuling(QStringLiteral("us.zoom.Zoom"), Sensor::camera, Stance::watch);
        m_monitor->setRuling(QStringLiteral("org.mozilla.firefox"), Sensor::network, Stance::slide);
        m_monitor->setRuling(QStringLiteral("com.discordapp.Discord"), Sensor::mic, Stance::slide);
    }

    // Declared before the login item, so XDG_CONFIG_HOME points at the scratch folder before the
    // item is made and stays so until it is gone.
    LoginHome m_home;
    XdgAutostartLoginItem m_loginItem{QStringLiteral("/usr/local/bin/kivimo")};
    FakeUpdateChecks m_updates;
    RecordingWindowActions m_actions;
    QQmlEngine m_engine;
    // Each outlives what is built on it: the watch, the model, the window.
    std::unique_ptr<NetworkWatchRig> m_rig;
    std::unique_ptr<QObject> m_model;
    std::unique_ptr<QQuickWindow> m_window;
    QImage m_image;
};

TEST_F(Pictures, SettingsWithNoRulings)
{
    makeMonitor(true);
    SettingsModel *model = settingsModel(nullptr);
    QQuickWindow *window = show("SettingsScene", model, QStringLiteral("settings_empty.png"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Kivimo Settings"));
    // The right edge of the close button sits at 880 - 31 = 849, so 31 is the page's right margin.
    EXPECT_EQ(window->width(), 880);
    EXPECT_TRUE(item("emptyRulings")->isVisible());
    // The close button sits at the page's right margin.
    QQuickItem *close = item("closeButton");
    EXPECT_EQ(close->mapToScene(QPointF(close->width(), 0)).x(), 880 - 31);
    // The keyboard starts at the window's first control.
    EXPECT_EQ(window->activeFocusItem(), close);
    EXPECT_FALSE(item("deleteAlert")->isVisible());
    // Everything fits: the sections do not scroll on this screen.
    QQuickItem *sections = item("sections");
    // The half-pixel allows for fractional layout sizes.
    EXPECT_LE(sections->property("contentHeight").toDouble(), sections->height() + 0.5);
}

TEST_F(Pictures, SettingsWithThreeRulingsAndTheDeleteAlert)
{
    m_updates.on = true;
    m_updates.daily = true;
    makeMonitor(true);
    threeRulings();
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_rulings.png"));
    ASSERT_TRUE(m_window);
    EXPECT_FALSE(item("emptyRulings")->isVisible());

    // A shorter period does not store at once: it raises the delete alert and waits for an answer.
    model->pickKeepDays(30);
    ASSERT_TRUE(model->confirming());
    runEventsFor(50);
    m_window->grabWindow().save(QStringLiteral(KIVIMO_SETTINGS_PICTURES "/settings_rulings_alert.png"));
    EXPECT_TRUE(item("deleteAlert")->isVisible());
    EXPECT_EQ(item("alertTitle")->property("text").toString(), QStringLiteral("Delete history older than 30 days?"));
    // The picker shows the pick while the alert asks.
    EXPECT_EQ(item("keepPicker")->property("selectedIndex").toInt(), 0);

    // Escape answers the alert, not the window; the picker goes back.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_FALSE(model->confirming());
    // Index 1 is the stored period's segment.
    EXPECT_EQ(item("keepPicker")->property("selectedIndex").toInt(), 1);
    EXPECT_TRUE(m_actions.asked.isEmpty());
    // With the alert gone, the second Escape reaches the window, which asks to close settings.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_EQ(m_actions.asked, QStringList{QStringLiteral("close:settings")});
}

TEST_F(Pictures, ALongRulingsListScrollsBelowTheScreensCap)
{
    makeMonitor(true);
    for (int i = 0; i < 14; ++i) {
        // The names run app00 to app13, padded to two digits so they sort in order.
        const QString app = QStringLiteral("org.example.app%1").arg(i, 2, 10, QLatin1Char('0'));
        pastUse(app, Sensor::mic, m_clock.time - 3600, m_clock.time - 3000);
        m_monitor->setRuling(app, Sensor::mic, Stance::watch);
    }
    SettingsModel *model = settingsModel(nullptr);
    QQuickWindow *window = show("SettingsScene", model, QStringLiteral("settings_long.png"));
    ASSERT_TRUE(window);
    QQuickItem *sections = item("sections");
    // The sections stop growing 180 below the screen's available height, and anything longer
    // scrolls inside them.
    const double cap = QGuiApplication::primaryScreen()->availableGeometry().height() - 180;
    EXPECT_EQ(sections->height(), cap);
    EXPECT_GT(sections->property("contentHeight").toDouble(), cap);
    EXPECT_LE(window->height(), QGuiApplication::primaryScreen()->availableGeometry().height());
}

TEST_F(Pictures, TheRowsReadTheirStatusesWhenTheyAppear)
{
    makeMonitor(false);
    // Notifications denied and the login entry written before the model is made, so the rows must
    // read both statuses when they first appear.
    m_center.setAuthorization(NotificationAuthorization::denied);
    ASSERT_TRUE(m_loginItem.registerItem());
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_denied_login_on.png"));
    ASSERT_TRUE(m_window);
    // Row 1 is the notifications row: denied shows a button to act on rather than a state tag.
    QQuickItem *notifications = item("watchRow1");
    ASSERT_TRUE(notifications);
    EXPECT_TRUE(item(notifications, "rowButton")->isVisible());
    EXPECT_FALSE(item(notifications, "stateTag")->isVisible());
    QQuickItem *login = item("watchRow3");
    ASSERT_TRUE(login);
    // Row 3 is the login row; its switch reflects the entry written above.
    EXPECT_TRUE(item(login, "rowSwitch")->property("checked").toBool());

    // Flipping the switch off removes the entry; the switch follows.
    QQuickItem *toggle = item(login, "rowSwitch");
    // The click goes through the switch to the login item, which removes the entry; the switch's
    // checked state then follows the item.
    click(toggle);
    EXPECT_EQ(m_loginItem.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(toggle->property("checked").toBool());
}

TEST_F(Pictures, PickingInTheWindowAsksAndCancelRestoresThePicker)
{
    makeMonitor(true);
    m_defaults.setValue(QStringLiteral("keepDays"), 365);
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_picker.png"));
    ASSERT_TRUE(m_window);
    QQuickItem *picker = item("keepPicker");
    // With 365 stored, the picker starts at index 2; the segments are 30, 90 and 365 days in that
    // order.
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 2);
    // The picker's second child holds the segments; its second segment is 90 days.
    QQuickItem *ninety = picker->childItems().at(1)->childItems().at(1);
    click(ninety);
    ASSERT_TRUE(model->confirming());
    // While the alert asks, the picker shows the pick, not the stored period.
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    QQuickItem *cancel = item("alertCancel");
    ASSERT_TRUE(cancel);
    click(cancel);
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 2);
    // Cancel leaves the stored period untouched.
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 365);
}

TEST_F(Pictures, ClosingAndReopeningStartsAgainFromTheStoredPeriod)
{
    makeMonitor(true);
    m_defaults.setValue(QStringLiteral("keepDays"), 90);
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_reopen.png"));
    ASSERT_TRUE(m_window);
    QQuickItem *picker = item("keepPicker");
    // The first segment, 30 days: shorter than the stored 90, so it asks.
    QQuickItem *thirty = picker->childItems().at(1)->childItems().at(0);
    click(thirty);
    ASSERT_TRUE(model->confirming());
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 0);

    // Closed while it asks, as the window manager's close does.
    m_window->close();
    // Lets the close take effect before the window is shown again.
    runEventsFor(20);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    runEventsFor(50);
    // Closing dropped the question: no alert, the model and the picker are back on the stored 90,
    // index 1.
    EXPECT_FALSE(model->confirming());
    EXPECT_FALSE(item("deleteAlert")->isVisible());
    EXPECT_EQ(model->keepDays(), 90);
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);

    // A pick after reopening asks again, from the stored period.
    click(thirty);
    EXPECT_TRUE(model->confirming());
    EXPECT_EQ(item("alertTitle")->property("text").toString(), QStringLiteral("Delete history older than 30 days?"));
}

TEST_F(Pictures, TheKeyboardStaysInTheAlertWhileItAsks)
{
    makeMonitor(true);
    m_defaults.setValue(QStringLiteral("keepDays"), 90);
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_alert_keyboard.png"));
    ASSERT_TRUE(m_window);
    QQuickItem *login = item(item("watchRow3"), "rowSwitch");
    ASSERT_TRUE(login);
    QQuickItem *picker = item("keepPicker");
    const QSet<QQuickItem *> alertButtons{item("alertCancel"), item("alertDelete")};

    // Without the alert, Tab walks the window's controls.
    QSet<QQuickItem *> reached;
    // Twelve presses are enough to pass the login switch.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        reached.insert(m_window->activeFocusItem());
    }
    EXPECT_TRUE(reached.contains(login));

    model->pickKeepDays(30);
    ASSERT_TRUE(model->confirming());
    runEventsFor(20);
    // Raising the alert moves the keyboard to its Cancel button.
    EXPECT_EQ(m_window->activeFocusItem(), item("alertCancel"));
    // Twelve presses each way, forward then back, never leave the alert's two buttons.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(m_window.get(), key);
            EXPECT_TRUE(alertButtons.contains(m_window->activeFocusItem())) << i;
        }
    }
    // Tab to Delete and back, then Space: it answers the alert, nothing behind.
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    EXPECT_EQ(m_window->activeFocusItem(), item("alertDelete"));
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    EXPECT_EQ(m_window->activeFocusItem(), item("alertCancel"));
    // Space presses Cancel. The login item was never registered in this test, so notRegistered and
    // an unchecked switch show that the switch behind did not toggle.
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    EXPECT_FALSE(model->confirming());
    EXPECT_EQ(m_loginItem.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(login->property("checked").toBool());
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 1);
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);

    // A segment pressed behind the alert (as a reader's press action does)
    // stores nothing and leaves the question as it was.
    model->pickKeepDays(30);
    runEventsFor(20);
    ASSERT_TRUE(model->confirming());
    // Calls the picker's "picked" with 365 directly, as an accessibility press would, bypassing
    // the pointer and keyboard.
    QMetaObject::invokeMethod(picker, "picked", Q_ARG(QVariant, QVariant(365)));
    runEventsFor(20);
    EXPECT_TRUE(model->confirming());
    EXPECT_EQ(m_defaults.integer(QStringLiteral("keepDays")), 90);
    EXPECT_EQ(item("alertTitle")->property("text").toString(), QStringLiteral("Delete history older than 30 days?"));
    // The question still shows the first pick: 30 days, index 0.
    EXPECT_EQ(picker->property("selectedIndex").toInt(), 0);
    EXPECT_EQ(m_window->activeFocusItem(), item("alertCancel"));
}

TEST_F(Pictures, AReadersPressRunsNothingBehindTheAlert)
{
    makeMonitor(true);
    threeRulings();
    m_updates.on = true;
    m_defaults.setValue(QStringLiteral("keepDays"), 90);
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_alert_reader.png"));
    ASSERT_TRUE(m_window);
    // Three rulings, so a Forget that ran would leave two.
    ASSERT_EQ(model->rulings()->rulings().size(), 3);
    model->pickKeepDays(30);
    ASSERT_TRUE(model->confirming());
    runEventsFor(20);

    // Every control behind the question, toggled or pressed as a reader's
    // bus actions do: none of them runs.
    struct Behind
    {
        QQuickItem *item;
        const char *what;
    };
    // The login switch, Check now, the daily update switch, the first Forget button and Close;
    // each one, if run, would leave a trace checked below.
    const QList<Behind> behind{{item(item("watchRow3"), "rowSwitch"), "login switch"},
                               {item(item("updatesRow"), "checkNow"), "Check now"},
                               {item(item("updatesRow"), "dailySwitch"), "daily update switch"},
                               {item(item("rulingRows"), "forgetButton"), "Forget"},
                               {item("closeButton"), "Close"}};
    for (const Behind &control : behind) {
        SCOPED_TRACE(control.what);
        ASSERT_TRUE(control.item);
        ASSERT_TRUE(control.item->isVisible());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control.item);
        ASSERT_TRUE(face && face->actionInterface());
        // One action each: a switch's Toggle and Press both flip it.
        const QStringList actions = face->actionInterface()->actionNames();
        // Toggle is used where it exists, otherwise Press, so each control gets exactly one
        // action.
        face->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::toggleAction())
                                              ? QAccessibleActionInterface::toggleAction()
                                              : QAccessibleActionInterface::pressAction());
        runEventsFor(20);
    }
    // The login item started unregistered, so a toggle that ran would have registered it.
    EXPECT_EQ(m_loginItem.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(m_updates.checks, 0);
    EXPECT_FALSE(m_updates.daily);
    EXPECT_EQ(model->rulings()->rulings().size(), 3);
    // Close, if run, would have asked to close settings.
    EXPECT_TRUE(m_actions.asked.isEmpty()) << m_actions.asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(model->confirming());
    EXPECT_EQ(m_window->activeFocusItem(), item("alertCancel"));

    // Once answered, the same presses run again.
    model->cancelDelete();
    runEventsFor(20);
    QAccessibleInterface *checkNow = QAccessible::queryAccessibleInterface(item(item("updatesRow"), "checkNow"));
    checkNow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QAccessibleInterface *forget = QAccessible::queryAccessibleInterface(item(item("rulingRows"), "forgetButton"));
    forget->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    runEventsFor(50);
    // The presses ran once each: one update check and one ruling forgotten.
    EXPECT_EQ(m_updates.checks, 1);
    EXPECT_EQ(model->rulings()->rulings().size(), 2);
}

TEST_F(Pictures, EveryControlTheKeyboardReachesShowsWhereItIs)
{
    makeMonitor(true);
    threeRulings();
    m_updates.on = true;
    SettingsModel *model = settingsModel(nullptr);
    QQuickWindow *settings = show("SettingsScene", model, QStringLiteral("settings_focus_start.png"));
    ASSERT_TRUE(settings);
    // No focus ring shows before any key is pressed.
    EXPECT_TRUE(shownFocusRings(settings).isEmpty());
    const QList<QQuickItem *> stops = expectEveryTabStopShowsItsFocus(settings);
    // The close button, the login switch, Check now and Forget must all be among the tab stops.
    for (QQuickItem *control : {item("closeButton"), item(item("watchRow3"), "rowSwitch"),
                                item(item("updatesRow"), "checkNow"), item(item("rulingRows"), "forgetButton")})
        EXPECT_TRUE(stops.contains(control)) << control->objectName().toStdString();
    // A picture of the ring on "Check now".
    while (m_window->activeFocusItem() != item(item("updatesRow"), "checkNow"))
        QTest::keyClick(settings, Qt::Key_Tab);
    runEventsFor(20);
    m_window->grabWindow().save(QStringLiteral(KIVIMO_SETTINGS_PICTURES "/settings_focus_check_now.png"));

    // Window first, then model, before the monitor is made again.
    m_window.reset();
    m_model.reset();
    makeMonitor(false);
    // The welcome scene needs a real network watch, in the Off state here.
    m_rig = std::make_unique<NetworkWatchRig>();
    m_rig->reach(NetworkWatch::State::Off);
    QQuickWindow *welcome = show("WelcomeScene", welcomeModel(m_rig->watch.get()), QStringLiteral("welcome_focus.png"));
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(expectEveryTabStopShowsItsFocus(welcome).contains(item("startWatching")));
}

TEST_F(Pictures, RowsArePaddedInsideTheirBorder)
{
    makeMonitor(true);
    threeRulings();
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_row_insets.png"));
    ASSERT_TRUE(m_window);
    // Each row: its content 14 from the sides and at least 10 from the top
    // and bottom, inside a border of 3; at least 64 high inside the border.
    QList<QQuickItem *> rows;
    for (const char *name : {"watchRow0", "watchRow1", "watchRow2", "watchRow3", "updatesRow"})
        rows << item(name);
    for (QQuickItem *child : item("rulingRows")->childItems()) {
        // Only the ruling delegates carry a bundleID, and they have no object name; this skips any
        // other child.
        if (child->objectName().isEmpty() && child->property("bundleID").isValid())
            rows << child;
    }
    // Eight rows: four watch rows, the updates row and the three rulings.
    ASSERT_EQ(rows.size(), 8);
    for (QQuickItem *row : rows) {
        ASSERT_TRUE(row);
        SCOPED_TRACE(row->objectName().toStdString() + row->property("bundleID").toString().toStdString());
        auto *content = row->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(content);
        const QRectF inside = content->mapRectToItem(row, QRectF(0, 0, content->width(), content->height()));
        EXPECT_EQ(inside.left(), 3 + 14);
        EXPECT_EQ(row->width() - inside.right(), 3 + 14);
        EXPECT_GE(inside.top(), 3 + 10);
        EXPECT_GE(row->height() - inside.bottom(), 3 + 10);
        EXPECT_GE(row->height(), 64 + 2 * 3);
    }
    // A title over two lines of detail: 57 inside the insets, 83 in all.
    for (const char *name : {"watchRow0", "watchRow1", "watchRow2", "watchRow3"})
        EXPECT_EQ(item(name)->height(), 83) << name;
    // A ruling row's content is shorter than the least height: 64 and the border.
    EXPECT_EQ(rows.last()->height(), 70);

    // The empty rulings card: 16 and 14 inside its border.
    m_window.reset();
    // A fresh world without rulings, so the empty card shows.
    resetWorld();
    makeMonitor(true);
    show("SettingsScene", settingsModel(nullptr), QStringLiteral("settings_empty_insets.png"));
    ASSERT_TRUE(m_window);
    QQuickItem *empty = item("emptyRulings");
    auto *text = empty->property("contentItem").value<QQuickItem *>();
    const QPointF at = text->mapToItem(empty, QPointF(0, 0));
    // The text starts at (3 + 16, 3 + 14) = (19, 17), and the card's height is the text's plus 2 ×
    // 17 = 34.
    EXPECT_EQ(at, QPointF(3 + 16, 3 + 14));
    EXPECT_EQ(empty->height(), text->height() + 2 * (3 + 14));
}

TEST_F(Pictures, SettingsWithNetworkWatchInEachState)
{
    using State = NetworkWatch::State;
    for (const auto &[state, name] :
         {std::pair{State::Off, "off"}, std::pair{State::Waiting, "waiting"}, std::pair{State::On, "on"}}) {
        SCOPED_TRACE(name);
        // Each round tears down window and model before replacing the rig, because the model holds
        // the previous watch.
        m_window.reset();
        m_model.reset();
        resetWorld();
        makeMonitor(true);
        m_rig = std::make_unique<NetworkWatchRig>();
        m_rig->reach(state);
        SettingsModel *model = settingsModel(m_rig->watch.get());
        show("SettingsScene", model, QStringLiteral("settings_network_%1.png").arg(QLatin1String(name)));
        ASSERT_TRUE(m_window);
        QQuickItem *row = item("watchRow2");
        ASSERT_TRUE(row);
        QQuickItem *toggle = item(row, "rowSwitch");
        QQuickItem *button = item(row, "rowButton");
        // Waiting shows a button to act on in place of the switch; in the other states the switch
        // is checked only when On.
        EXPECT_EQ(toggle->isVisible(), state != State::Waiting);
        EXPECT_EQ(button->isVisible(), state == State::Waiting);
        if (state != State::Waiting) {
            EXPECT_EQ(toggle->property("checked").toBool(), state == State::On);
        }
    }
}

TEST_F(Pictures, WelcomeForAnAdminAndForAnotherUser)
{
    for (const auto &[admin, name] : {std::pair{true, "admin"}, std::pair{false, "not_admin"}}) {
        SCOPED_TRACE(name);
        // Group membership decides which rows the welcome shows: two for an admin, three for
        // another user.
        m_groups.membership.insert(QStringLiteral("admin"), admin);
        // Installed two days before the clock's now, as the learning sticker expects.
        m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 2 * SensorMonitor::DaySeconds);
        m_window.reset();
        m_model.reset();
        makeMonitor(false);
        m_rig = std::make_unique<NetworkWatchRig>();
        m_rig->reach(NetworkWatch::State::Off);
        WelcomeModel *model = welcomeModel(m_rig->watch.get());
        QQuickWindow *window = show("WelcomeScene", model, QStringLiteral("welcome_%1.png").arg(QLatin1String(name)));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->title(), QStringLiteral("Welcome to Kivimo"));
        EXPECT_EQ(window->width(), 540);
        EXPECT_TRUE(item("learningSticker")->isVisible());
        EXPECT_EQ(item("watchRows")->property("rows").value<WatchRows *>()->rowCount(), admin ? 2 : 3);

        // The keyboard starts at the window's first control: the first row's
        // button or switch the user can work, above "Start watching".
        QQuickItem *first = nullptr;
        // Searches rows 0 to 3 in order and, within a row, the button before the switch; the first
        // visible, enabled one is where the keyboard must start.
        for (int i = 0; i < 4 && !first; ++i) {
            QQuickItem *row = item(qPrintable(QStringLiteral("watchRow%1").arg(i)));
            if (!row)
                continue;
            for (const char *control : {"rowButton", "rowSwitch"}) {
                QQuickItem *candidate = item(row, control);
                if (!first && candidate && candidate->isVisible() && candidate->isEnabled())
                    first = candidate;
            }
        }
        ASSERT_TRUE(first) << "the rows hold a control";
        runEventsFor(20);
        EXPECT_EQ(window->activeFocusItem(), first);
        // Return presses "Start watching" wherever the keyboard is.
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(m_defaults.boolean(QStringLiteral("onboarded")));
        EXPECT_EQ(m_actions.asked, QStringList{QStringLiteral("close:welcome")});
        // Cleared so the next round's single close request can be compared exactly.
        m_actions.asked.clear();
    }
}

TEST_F(Pictures, AReaderHearsSettingsAndItsAlert)
{
    makeMonitor(true);
    m_defaults.setValue(QStringLiteral("keepDays"), 90);
    SettingsModel *model = settingsModel(nullptr);
    show("SettingsScene", model, QStringLiteral("settings_reader.png"));
    ASSERT_TRUE(m_window);
    // The fixed texts must appear as static text a screen reader can reach.
    expectStaticTexts(
        m_window.get(),
        {QStringLiteral("Nothing yet. When an app gets Busted, your \u201cKeep an eye\u201d or \u201cLet it "
                        "slide\u201d lands here."),
         QStringLiteral("It all stays on this Mac. Anything older is deleted for good.")});
    expectShownTextsReachAReader(m_window.get());

    // Raising the alert adds its title, message and two buttons to the accessibility tree.
    model->pickKeepDays(30);
    runEventsFor(50);
    const QList<AccessibleElement> elements = shownAccessibleElements(m_window.get());
    // Found by its role and its title, with the message as its description.
    const AccessibleElement *alert =
        findAccessible(elements, QAccessible::AlertMessage, QStringLiteral("Delete history older than 30 days?"));
    ASSERT_TRUE(alert) << describeAccessible(elements);
    EXPECT_EQ(alert->description, model->alertMessage());
    EXPECT_TRUE(alert->description.endsWith(QStringLiteral(" goes for good. This can't be undone.")));
    expectStaticTexts(m_window.get(), {model->alertTitle(), model->alertMessage()});
    EXPECT_TRUE(findAccessible(elements, QAccessible::Button, QStringLiteral("Cancel")));
    EXPECT_TRUE(findAccessible(elements, QAccessible::Button, QStringLiteral("Delete")));
}

TEST_F(Pictures, AReaderHearsWelcome)
{
    // Two days after install, as in the welcome picture test, so this scene matches that one.
    m_defaults.setValue(QStringLiteral("installedAt"), m_clock.time - 2 * SensorMonitor::DaySeconds);
    makeMonitor(false);
    m_rig = std::make_unique<NetworkWatchRig>();
    m_rig->reach(NetworkWatch::State::Off);
    WelcomeModel *model = welcomeModel(m_rig->watch.get());
    QQuickWindow *window = show("WelcomeScene", model, QStringLiteral("welcome_reader.png"));
    ASSERT_TRUE(window);
    expectStaticTexts(window,
                      {QStringLiteral("Kivimo keeps a private log of every app that uses your mic, camera and "
                                      "network, and calls out the sneaky stuff. None of it leaves this Mac."),
                       QStringLiteral("It starts with your Mac, so nothing slips by overnight.\nFind it in the "
                                      "menu bar: look for the eyes.")});
    expectShownTextsReachAReader(window);
    // The welcome's title is read out as a heading.
    EXPECT_TRUE(findAccessible(shownAccessibleElements(window), QAccessible::Heading,
                               QStringLiteral("Let's catch some snoops.")));
}

} // namespace

TEST_F(Pictures, LongNamesFitTheirRulingsAndForgetStaysInView)
{
    const QString latin = QStringLiteral("Extremely Long Application Name For Conference Recording And Screen Sharing");
    const QString japanese =
        QStringLiteral("とても長い名前の会議録音と画面共有とオンライン授業のためのアプリケーション");
    // Each locale rebuilds the world, so each round starts with the same five rulings.
    for (const char *locale : {"en_US", "ar_EG"}) {
        SCOPED_TRACE(locale);
        m_window.reset();
        m_model.reset();
        resetWorld();
        m_calendar.locale = QString::fromLatin1(locale);
        makeMonitor(true);
        threeRulings();
        for (const char *app : {"org.example.Long", "org.example.Nagai"})
            pastUse(QLatin1String(app), Sensor::mic, m_clock.time - 3600, m_clock.time - 3000);
        // The names are spliced into the SQL text; neither fixed name holds a quote.
        StoreProbe::run(*m_store,
                        QStringLiteral("UPDATE apps SET name = '%1' WHERE bundle_id = 'org.example.Long'").arg(latin));
        StoreProbe::run(
            *m_store,
            QStringLiteral("UPDATE apps SET name = '%1' WHERE bundle_id = 'org.example.Nagai'").arg(japanese));
        m_monitor->setRuling(QStringLiteral("org.example.Long"), Sensor::camera, Stance::watch);
        m_monitor->setRuling(QStringLiteral("org.example.Nagai"), Sensor::network, Stance::slide);
        QQuickWindow *window = show("SettingsScene", settingsModel(nullptr),
                                    QStringLiteral("settings_long_names_%1.png").arg(QLatin1String(locale)));
        ASSERT_TRUE(window);

        int rows = 0;
        // Only the ruling delegates carry a bundleID: the three short-named rulings and the two
        // long names, five in all.
        for (QQuickItem *row : item("rulingRows")->childItems()) {
            if (!row->property("bundleID").isValid())
                continue;
            ++rows;
            const QString bundleID = row->property("bundleID").toString();
            SCOPED_TRACE(bundleID.toStdString());
            const QRectF card = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            QQuickItem *name = item(row, "rulingName");
            QQuickItem *forget = item(row, "forgetButton");
            ASSERT_TRUE(name);
            ASSERT_TRUE(forget);
            const QRectF nameBox = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
            const QRectF button = forget->mapRectToScene(QRectF(0, 0, forget->width(), forget->height()));
            // The name on one line, before the button; the button inside
            // its card, 14 from the border, in the window.
            EXPECT_EQ(name->property("lineCount").toInt(), 1);
            EXPECT_LE(nameBox.right(), button.left());
            // The button's right edge is 3 + 14 = 17 inside the card, and the card ends at least
            // 31 from the window's right edge, so at most at width - 31.
            EXPECT_EQ(card.right() - button.right(), 3 + 14);
            EXPECT_LE(card.right(), window->width() - 31);
            // Only the two long names are truncated; Zoom, Firefox and Discord fit.
            const bool longName = bundleID.startsWith(QStringLiteral("org.example."));
            EXPECT_EQ(name->property("truncated").toBool(), longName);
            // A reader finds the button shown.
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(forget);
            ASSERT_TRUE(reader);
            // A reader must not find the button hidden or off screen, even when the name beside it
            // is long.
            EXPECT_FALSE(reader->state().invisible);
            EXPECT_FALSE(reader->state().offscreen);
        }
        EXPECT_EQ(rows, 5);
    }
}
