// SPDX-License-Identifier: MIT
#include <memory>

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>

#include "core/notify/in_process_notifications.h"
#include "core/notify/notifier.h"
#include "platform/clock.h"
#include "platform/desktop/freedesktop_notifications.h"
#include "support/event_loop.h"
#include "support/fake_notification_server.h"
#include "support/log_capture.h"
#include "support/memory_defaults.h"
#include "support/private_bus.h"

namespace {

// Serves both as the center's timeout and as the bound past which a post counts as having waited
// for the server.
constexpr int ShortTimeoutMs = 300;

// The app and a notification server, each on its own connection to a private
// bus, with the app's notifier as the centre's delegate.
class FreedesktopNotificationsTest : public ::testing::Test
{
protected:
    // The server registers before the center is made; becomeDelegate is what the click tests rely
    // on to route clicks to onClick, counted in m_clicks.
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        m_server = std::make_unique<FakeNotificationServer>(m_bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(m_server->registered());
        m_center = std::make_unique<FreedesktopNotifications>(m_bus.connect(QStringLiteral("app")), ShortTimeoutMs);
        m_notifier = std::make_unique<Notifier>(*m_center, m_defaults, m_clock);
        m_notifier->onClick = [this] { ++m_clicks; };
        m_notifier->becomeDelegate();
    }

    // Posts and waits until the server has it.
    uint post(const QString &identifier)
    {
        const auto before = m_server->posted().size();
        m_notifier->post(QStringLiteral("Busted"), QStringLiteral("Recorder used the mic"), identifier);
        // Done only when the server has the post and the center counts one more open notification,
        // so a later click can be matched; 0 on timeout, which callers assert against.
        if (!waitUntil([&] { return m_server->posted().size() > before && m_center->openNotifications() > before; }))
            return 0;
        return m_server->posted().last().id;
    }

    PrivateBus m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<FreedesktopNotifications> m_center;
    MemoryDefaults m_defaults;
    SystemClock m_clock;
    std::unique_ptr<Notifier> m_notifier;
    int m_clicks = 0;
};

TEST_F(FreedesktopNotificationsTest, APostArrivesWithTitleBodyDefaultActionAndSound)
{
    ASSERT_NE(post(QStringLiteral("3f2a")), 0u);
    const FakeNotificationServer::Posted &p = m_server->posted().last();
    EXPECT_EQ(p.appName, u"Kivimo");
    EXPECT_EQ(p.summary, u"Busted");
    EXPECT_EQ(p.body, u"Recorder used the mic");
    // Actions come in key and label pairs, hence at least two entries with the default key first.
    ASSERT_GE(p.actions.size(), 2);
    EXPECT_EQ(p.actions[0], u"default");
    EXPECT_EQ(p.hints.value(QStringLiteral("sound-name")).toString(), u"message-new-instant");
    // -1 leaves the expiry to the server.
    EXPECT_EQ(p.expireTimeout, -1);
}

TEST_F(FreedesktopNotificationsTest, AHushedPostNeverReachesTheServer)
{
    m_defaults.setValue(QStringLiteral("hushedUntil"), 4'000'000'000.0);
    m_notifier->post(QStringLiteral("Busted"), QStringLiteral("b"), QStringLiteral("x"));
    // A post that was sent would be answered long before a round trip that follows it.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    // Sent on the app's connection after the post: messages on one connection leave in order, so
    // once this call is answered any earlier post would already be at the server.
    QDBusPendingCallWatcher answer(m_bus.connect(QStringLiteral("app")).asyncCall(ping));
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_FALSE(answer.isError());
    processPendingEvents();
    EXPECT_TRUE(m_server->posted().isEmpty());
}

TEST_F(FreedesktopNotificationsTest, ClickingOurNotificationRunsOnClickAndTheUpdateOneIsAnnounced)
{
    QStringList announced;
    QObject guard;
    // guard ends the connection when the test returns, so the shared object keeps no lambda
    // referring to this stack.
    QObject::connect(&InProcessNotifications::shared(), &InProcessNotifications::posted, &guard,
                     [&](const QString &name) { announced << name; });

    const uint busted = post(QStringLiteral("6c1e"));
    const uint update = post(QStringLiteral("update"));
    ASSERT_NE(busted, 0u);
    ASSERT_NE(update, 0u);

    m_server->invokeAction(busted, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return m_clicks == 1; }));
    // A click on an ordinary notification runs onClick and announces nothing.
    EXPECT_TRUE(announced.isEmpty());

    m_server->invokeAction(update, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    // The update notification is announced instead of running onClick, whose count stays at 1.
    EXPECT_EQ(announced, QStringList{QStringLiteral("KivimoUpdateClicked")});
    EXPECT_EQ(m_clicks, 1);
}

TEST_F(FreedesktopNotificationsTest, ClicksThatAreNotOursAreIgnored)
{
    const uint ours = post(QStringLiteral("a"));
    ASSERT_NE(ours, 0u);

    // Another program's notification, an action we never offered, and a
    // client that is not the server pretending to be it.
    m_server->invokeAction(ours + 100, QStringLiteral("default"));
    // An action the app never offered.
    m_server->invokeAction(ours, QStringLiteral("reply"));
    QDBusMessage fake =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    fake << ours << QStringLiteral("default");
    // Same path, interface and member as the server's signal but from another connection, so the
    // sender has to be checked as well.
    m_bus.connect(QStringLiteral("intruder")).send(fake);

    // Then a real click; by the time it arrives the others were seen.
    m_server->invokeAction(ours, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return m_clicks >= 1; }));
    // Drains the loop so any ignored click that was counted after all would show as a count above
    // 1.
    processPendingEvents();
    EXPECT_EQ(m_clicks, 1);
}

TEST_F(FreedesktopNotificationsTest, AClosedNotificationIsForgotten)
{
    const uint id = post(QStringLiteral("a"));
    ASSERT_NE(id, 0u);
    // Once closed the center drops the id, so a later click on it runs nothing.
    m_server->close(id, 2);
    ASSERT_TRUE(waitUntil([&] { return m_center->openNotifications() == 0; }));
    m_server->invokeAction(id, QStringLiteral("default"));
    processPendingEvents();
    EXPECT_EQ(m_clicks, 0);
}

TEST_F(FreedesktopNotificationsTest, AServerThatFailsOrNeverAnswersIsLoggedWithoutBlocking)
{
    for (const auto answer : {FakeNotificationServer::Answer::withError, FakeNotificationServer::Answer::never}) {
        SCOPED_TRACE(static_cast<int>(answer));
        m_server->setAnswer(answer);
        // A fresh capture per mode, so lines from the first mode cannot satisfy the second mode's
        // wait.
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        m_notifier->post(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("x"));
        // post must return without waiting for a reply, whether the server errors or never
        // answers.
        EXPECT_LT(timer.elapsed(), ShortTimeoutMs) << "post waited for the server";
        ASSERT_TRUE(waitUntil([&] { return !log.in(QStringLiteral("notify")).isEmpty(); }));
        const auto lines = log.in(QStringLiteral("notify"));
        EXPECT_TRUE(lines[0].message.startsWith(u"Notification not posted: ")) << lines[0].message.toStdString();
    }
    EXPECT_TRUE(m_server->posted().isEmpty());
}

TEST_F(FreedesktopNotificationsTest, AuthorizationFollowsWhetherAServerAnswers)
{
    std::optional<NotificationAuthorization> status;
    // The answer comes through the callback later, hence the wait.
    m_center->authorization([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::authorized);

    LogCapture log;
    m_notifier->requestAuthorization();
    processPendingEvents();
    // While a server answers, asking for authorization logs nothing.
    EXPECT_TRUE(log.in(QStringLiteral("notify")).isEmpty());

    // With the server object gone, the same question is expected to come back denied.
    m_server.reset();
    status.reset();
    m_center->authorization([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::denied);
}

TEST(FreedesktopNotificationsWithoutBus, PostsFailAndAuthorizationIsAnError)
{
    ensureCoreApplication();
    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    {
        FreedesktopNotifications center(nowhere, ShortTimeoutMs);
        MemoryDefaults defaults;
        SystemClock clock;
        Notifier notifier(center, defaults, clock);
        LogCapture log;
        notifier.post(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("x"));
        notifier.requestAuthorization();
        // The wait is bounded at 1000 ms and its result unchecked; the size check below prints the
        // collected messages if it fell short.
        waitUntil([&] { return log.in(QStringLiteral("notify")).size() == 2; }, 1000);
        const auto lines = log.in(QStringLiteral("notify"));
        QStringList messages;
        for (const auto &l : lines)
            messages << l.message;
        EXPECT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
        // One line from the failed post and one from the authorization request.
        EXPECT_TRUE(messages.filter(QStringLiteral("Notification not posted: ")).size() == 1);
        EXPECT_TRUE(messages.filter(QStringLiteral("Notifications: ")).size() == 1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
