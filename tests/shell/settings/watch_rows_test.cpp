// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaEnum>
#include <QTemporaryDir>

#include "core/notify/notifier.h"
#include "platform/desktop/freedesktop_notifications.h"
#include "platform/desktop/xdg_autostart_login_item.h"
#include "shell/settings/watch_rows.h"
#include "support/fake_notification_server.h"
#include "support/private_bus.h"
#include "support/sensor_monitor_fixture.h"
#include "support/log_capture.h"

#include "login_home.h"
#include "network_watch_rig.h"

namespace {

// Passed to FreedesktopNotifications as its wait for bus answers; the dropped-answer test runs
// events for twice this so any late reply or timeout has fired before the test ends.
constexpr int ShortTimeoutMs = 300;

// Each test builds a WatchRows over a fake notification center, an autostart login item and the
// fixture's workspace, then reads rows back through the model's roles, looked up by item rather
// than by fixed position.
class WatchRowsTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // Every WatchRows takes *m_monitor, so the monitor must exist before any test body runs.
        makeMonitor(false);
    }

    // network may be null, which leaves the network row unavailable as the first test shows;
    // installed defaults to true so the login switch acts unless a test passes false.
    WatchServices services(NetworkWatch *network, bool installed = true)
    {
        return WatchServices{m_notifications, m_loginItem, m_workspace, network, installed};
    }

    // Finds the row by item because the item list handed to WatchRows can leave items out; indexOf
    // gives -1 for an item that is not there.
    static int rowOf(const WatchRows &rows, WatchItem item) { return int(rows.items().indexOf(item)); }

    static QString detail(const WatchRows &rows, WatchItem item)
    {
        // DetailRole holds the explanatory line under a row's title.
        return rows.data(rows.index(rowOf(rows, item)), WatchRows::DetailRole).toString();
    }
    // "tag", "button" or "switch".
    static QString control(const WatchRows &rows, WatchItem item)
    {
        // ControlRole carries the WatchControls::Kind as an int; QMetaEnum maps it back to the
        // enumerator name, lowercased so tests compare plain words.
        const int kind = rows.data(rows.index(rowOf(rows, item)), WatchRows::ControlRole).toInt();
        return QString::fromLatin1(QMetaEnum::fromType<WatchControls::Kind>().valueToKey(kind)).toLower();
    }
    static bool switchOn(const WatchRows &rows, WatchItem item)
    {
        // SwitchOnRole is what the switch shows, which may lag the real service state until
        // refresh().
        return rows.data(rows.index(rowOf(rows, item)), WatchRows::SwitchOnRole).toBool();
    }

    // The notification center under test control: setAuthorization sets what the next status read
    // finds, and authorizationRequests counts the asks.
    FakeNotificationCenter m_notifications;
    LoginHome m_home;
    // Its autostart entry lands where m_home.entry() points, which is the file the login tests
    // look for.
    XdgAutostartLoginItem m_loginItem{QStringLiteral("/usr/local/bin/kivimo")};
};

TEST_F(WatchRowsTest, TheRowsAreTheItemsInOrderWithStatusesAssumedUntilRefresh)
{
    // The real statuses are set before the rows exist, so the first reads show assumed values (a
    // tag, switch off) and only refresh() brings in denied notifications and the registered item.
    m_notifications.setAuthorization(NotificationAuthorization::denied);
    ASSERT_TRUE(m_loginItem.registerItem());
    WatchRows rows(*m_monitor, services(nullptr), AllWatchItems);
    // AllWatchItems gives four rows, in the order of the titles checked below.
    ASSERT_EQ(rows.rowCount(), 4);
    const QStringList titles{QStringLiteral("Mic and camera"), QStringLiteral("Notifications"),
                             QStringLiteral("Network watch"), QStringLiteral("Start at login")};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(rows.data(rows.index(row), WatchRows::TitleRole).toString(), titles[row]);
    EXPECT_EQ(control(rows, WatchItem::notifications), QStringLiteral("tag"));
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
    // Without a network watch the network row is unavailable.
    EXPECT_EQ(detail(rows, WatchItem::network), QStringLiteral("Works once Kivimo is in your Applications folder."));

    // refresh() reads both services: denied notifications turn the control into a button and the
    // registered item turns the login switch on.
    rows.refresh();
    EXPECT_EQ(control(rows, WatchItem::notifications), QStringLiteral("button"));
    EXPECT_TRUE(switchOn(rows, WatchItem::login));
}

TEST_F(WatchRowsTest, ANonAdminSeesItSaidOnTheSensorsRow)
{
    // A false "admin" membership makes this account a non-admin; the sensors row then says why the
    // app can't be named, while its control title still reads "On".
    m_groups.membership.insert(QStringLiteral("admin"), false);
    // Only the sensors item is passed, so the model has one row and index 0 below is that row.
    WatchRows rows(*m_monitor, services(nullptr), {WatchItem::sensors});
    EXPECT_EQ(detail(rows, WatchItem::sensors),
              QStringLiteral("On, but this account isn't an admin, so macOS won't say which app it is."));
    EXPECT_EQ(rows.data(rows.index(0), WatchRows::ControlTitleRole).toString(), QStringLiteral("On"));
}

TEST_F(WatchRowsTest, TheNetworkRowFollowsTheWatchInEachState)
{
    using State = NetworkWatch::State;
    // One case per NetworkWatch state. Only Waiting shows a button, only Unavailable disables the
    // switch, and only On reports on through both networkIsOn and the switch.
    struct Case
    {
        State state;
        const char *control;
        bool on;
        bool enabled;
    };
    for (const Case &c : {Case{State::Unavailable, "switch", false, false}, Case{State::Off, "switch", false, true},
                          Case{State::Waiting, "button", false, true}, Case{State::On, "switch", true, true}}) {
        // Tags any failure with the state's int value so the failing case is named.
        SCOPED_TRACE(int(c.state));
        // A fresh rig per case, so nothing from the previous case's watch carries over.
        NetworkWatchRig rig;
        rig.reach(c.state);
        // Guards that the rig really reached the state; otherwise the row checks would test the
        // wrong case.
        ASSERT_EQ(rig.watch->state(), c.state);
        WatchRows rows(*m_monitor, services(rig.watch.get()), AllWatchItems);
        EXPECT_EQ(control(rows, WatchItem::network), QLatin1String(c.control));
        EXPECT_EQ(rows.networkIsOn(), c.on);
        EXPECT_EQ(switchOn(rows, WatchItem::network), c.on);
        const int row = rowOf(rows, WatchItem::network);
        EXPECT_EQ(rows.data(rows.index(row), WatchRows::SwitchEnabledRole).toBool(), c.enabled);
    }
}

TEST_F(WatchRowsTest, TurningOnWaitsForTheSystemAndMovesToWaiting)
{
    NetworkWatchRig rig;
    rig.reach(NetworkWatch::State::Off);
    WatchRows rows(*m_monitor, services(rig.watch.get()), AllWatchItems);
    const int row = rowOf(rows, WatchItem::network);
    // Counts dataChanged for the network row only, to show the approval callback updates that row
    // exactly once.
    int changes = 0;
    QObject::connect(&rows, &WatchRows::dataChanged, [&](const QModelIndex &from) {
        if (from.row() == row)
            ++changes;
    });
    // Taken before toggling, so the assertion counts just the request the toggle adds.
    const qsizetype requests = rig.activation.requests.size();
    rows.toggle(row, true);
    ASSERT_EQ(rig.activation.requests.size(), requests + 1);
    // The switch stays off: nothing changed yet.
    EXPECT_FALSE(switchOn(rows, WatchItem::network));

    // Plays the system's answer that the user must approve, through the callbacks stored with the
    // last activation request; only this changes the row.
    rig.activation.requests.last().callbacks.needsUserApproval();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(control(rows, WatchItem::network), QStringLiteral("button"));
    EXPECT_EQ(detail(rows, WatchItem::network),
              QStringLiteral("Almost there: allow Kivimo's extension in System Settings."));
    // Activating the row while it waits opens the approval settings page through the rig's
    // workspace.
    rows.activate(row);
    ASSERT_EQ(rig.workspace.opened().size(), 1);
    EXPECT_EQ(rig.workspace.opened().first(), QUrl(NetworkWatch::approvalSettingsURL));
}

TEST_F(WatchRowsTest, TurningOffNeverSavesAConfigurationThatDidNotLoad)
{
    NetworkWatchRig rig;
    rig.reach(NetworkWatch::State::On);
    WatchRows rows(*m_monitor, services(rig.watch.get()), AllWatchItems);
    const int row = rowOf(rows, WatchItem::network);
    // With the filter configuration failing to load, turning off saves nothing and the switch
    // stays on.
    rig.filter.loadError = QStringLiteral("permission denied");
    rows.toggle(row, false);
    EXPECT_TRUE(rig.filter.saves.isEmpty());
    EXPECT_TRUE(switchOn(rows, WatchItem::network));

    // Once the error is cleared the same toggle saves exactly once, with enabled false, and the
    // switch goes off.
    rig.filter.loadError.reset();
    rows.toggle(row, false);
    ASSERT_EQ(rig.filter.saves.size(), 1);
    EXPECT_FALSE(rig.filter.saves.first().enabled);
    EXPECT_FALSE(switchOn(rows, WatchItem::network));
}

TEST_F(WatchRowsTest, TheLoginSwitchWritesAndRemovesTheEntry)
{
    WatchRows rows(*m_monitor, services(nullptr), AllWatchItems);
    const int row = rowOf(rows, WatchItem::login);
    // Turning on writes the autostart file at m_home.entry(); turning off removes it again, and
    // the switch follows the file each time.
    rows.toggle(row, true);
    EXPECT_TRUE(QFile::exists(m_home.entry()));
    EXPECT_TRUE(switchOn(rows, WatchItem::login));
    rows.toggle(row, false);
    EXPECT_FALSE(QFile::exists(m_home.entry()));
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
}

TEST_F(WatchRowsTest, OutsideTheInstallTheLoginSwitchDoesNothing)
{
    // With installed false the toggle writes no entry and the switch stays off.
    WatchRows rows(*m_monitor, services(nullptr, false), AllWatchItems);
    rows.toggle(rowOf(rows, WatchItem::login), true);
    EXPECT_FALSE(QFile::exists(m_home.entry()));
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
}

TEST_F(WatchRowsTest, AFailedRegistrationLeavesTheSwitchOff)
{
    // Something that is no folder where the autostart folder should be.
    QFile blocker(m_home.autostart());
    // Opening the path for writing leaves an empty plain file there, so making the autostart
    // folder later fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WatchRows rows(*m_monitor, services(nullptr), AllWatchItems);
    // Started just before the toggle, so the one "app" line counted is the registration failure.
    LogCapture log;
    rows.toggle(rowOf(rows, WatchItem::login), true);
    EXPECT_EQ(log.in(QStringLiteral("app")).size(), 1);
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
}

TEST_F(WatchRowsTest, BecomingActiveReadsTheStatusesAgain)
{
    WatchRows rows(*m_monitor, services(nullptr), AllWatchItems);
    // A first refresh settles the statuses, so the later change can only reach the rows through
    // the activation signal.
    rows.refresh();
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
    // Changed behind the app's back, then the user comes back.
    ASSERT_TRUE(m_loginItem.registerItem());
    m_notifications.setAuthorization(NotificationAuthorization::denied);
    // Going inactive triggers no read: the switch still shows the old status.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(switchOn(rows, WatchItem::login));
    // Becoming active rereads both services, so the login switch turns on and the notification row
    // shows the denied text.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(switchOn(rows, WatchItem::login));
    EXPECT_EQ(detail(rows, WatchItem::notifications),
              QStringLiteral("Off in System Settings, so Busted apps can't reach you."));
}

TEST_F(WatchRowsTest, TurnOnAsksThenReadsTheStatusAgain)
{
    // notDetermined makes the notification row a primary "Turn on" button.
    m_notifications.setAuthorization(NotificationAuthorization::notDetermined);
    WatchRows rows(*m_monitor, services(nullptr), AllWatchItems);
    rows.refresh();
    const int row = rowOf(rows, WatchItem::notifications);
    EXPECT_EQ(rows.data(rows.index(row), WatchRows::ControlTitleRole).toString(), QStringLiteral("Turn on"));
    EXPECT_TRUE(rows.data(rows.index(row), WatchRows::PrimaryRole).toBool());
    // Set before activate, so the status read that follows the request finds it authorized and the
    // row becomes a tag.
    m_notifications.setAuthorization(NotificationAuthorization::authorized);
    rows.activate(row);
    EXPECT_EQ(m_notifications.authorizationRequests(), 1);
    EXPECT_EQ(control(rows, WatchItem::notifications), QStringLiteral("tag"));
}

// The notification status as the desktop's notification server gives it:
// the app's own connection to a private bus, the rows over it.
class NotificationStatusTest : public WatchRowsTest
{
protected:
    void SetUp() override
    {
        WatchRowsTest::SetUp();
        // The app's connection and the rows both go through this bus; without it there is nothing
        // to ask.
        ASSERT_TRUE(m_bus.isRunning());
        // m_desktop replaces the fake center, so the status comes from whatever answers on the
        // bus; there is no network watch.
        const WatchServices services{m_desktop, m_loginItem, m_workspace, nullptr, true};
        m_rows = std::make_unique<WatchRows>(*m_monitor, services, AllWatchItems);
    }

    // Refreshes and waits for the notification row's control to become kind.
    bool refreshedTo(const char *kind)
    {
        // The bus answer arrives later, so the model is polled until the control matches or
        // waitUntil gives up.
        m_rows->refresh();
        return waitUntil([&] { return control(*m_rows, WatchItem::notifications) == QLatin1String(kind); });
    }

    PrivateBus m_bus;
    // Declared after m_bus, so the bus exists when the app's connection is made.
    FreedesktopNotifications m_desktop{m_bus.connect(QStringLiteral("app")), ShortTimeoutMs};
    // Held by pointer so a test can destroy the rows while a bus request is still out.
    std::unique_ptr<WatchRows> m_rows;
};

TEST_F(NotificationStatusTest, AuthorizedWhileAServerAnswers)
{
    // With no server on the bus the first refresh shows a button.
    ASSERT_TRUE(refreshedTo("button"));
    // A notification server starts; the next refresh finds it.
    FakeNotificationServer server(m_bus.connect(QStringLiteral("server")));
    ASSERT_TRUE(server.registered());
    ASSERT_TRUE(refreshedTo("tag"));
    EXPECT_EQ(detail(*m_rows, WatchItem::notifications),
              QStringLiteral("Busted apps get called out the second it happens."));
}

TEST_F(NotificationStatusTest, DeniedWhenNoServerIsThereAndOpenSettingsOpensTheAppsPage)
{
    ASSERT_TRUE(refreshedTo("button"));
    const int row = rowOf(*m_rows, WatchItem::notifications);
    EXPECT_EQ(m_rows->data(m_rows->index(row), WatchRows::ControlTitleRole).toString(),
              QStringLiteral("Open Settings"));
    EXPECT_EQ(detail(*m_rows, WatchItem::notifications),
              QStringLiteral("Off in System Settings, so Busted apps can't reach you."));
    // Activating the denied row opens the settings page Notifier::settingsURL gives for the app's
    // id.
    m_rows->activate(row);
    ASSERT_EQ(m_workspace.opened().size(), 1);
    EXPECT_EQ(m_workspace.opened().first(), *Notifier::settingsURL(QStringLiteral("io.kivimo.Kivimo")));
}

TEST_F(NotificationStatusTest, AnAnswerAfterTheRowsAreGoneIsDropped)
{
    m_rows->refresh();
    // The rows go away while the refresh started just above is still waiting for its answer.
    m_rows.reset();
    // Nothing to crash into when the answer comes.
    runEventsFor(ShortTimeoutMs * 2);
}

} // namespace
