// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QSignalSpy>

#include "platform/desktop/login1_session_events.h"
#include "support/event_loop.h"
#include "support/fake_login1.h"
#include "support/log_capture.h"
#include "support/private_bus.h"

namespace {

class Login1SessionEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A bus that failed to start would make every later wait run to its timeout, so the test
        // stops here with one clear failure instead.
        ASSERT_TRUE(m_systemBus.isRunning());
        ASSERT_TRUE(m_sessionBus.isRunning());
    }

    // Emits ActiveChanged(active) from its own named connection on the session bus, as a screen
    // saver would; interface and path are parameters so a test can show which interfaces count and
    // that others are ignored.
    void sendScreenSaverActive(const QString &interface, const QString &path, bool active)
    {
        QDBusConnection sender = m_sessionBus.connect(QStringLiteral("screensaver"));
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
        signal << active;
        ASSERT_TRUE(sender.send(signal));
    }

    // Only the system bus is built with Kind::system; the session bus takes the default kind.
    PrivateBus m_systemBus{PrivateBus::Kind::system};
    PrivateBus m_sessionBus;
};

TEST_F(Login1SessionEventsTest, LockUnlockAndSleepReachTheReceiversAndTheInhibitorIsHeldAroundSleep)
{
    // The fake login manager is registered before the events object exists, because the first
    // inhibitor and the starting lock state are expected to arrive with nothing else prompting
    // them.
    FakeLogin1 login1(m_systemBus.connect(QStringLiteral("login1")));
    ASSERT_TRUE(login1.registered());
    // The session starts unlocked, so the starting state comes as one unlocked signal; that is why
    // unlocked reaches 2 after the first lock and unlock below.
    login1.setLocked(false);
    // Session id "331" is the one the fake reports lock changes for; the last test passes "9" and
    // then gets no lock state at all.
    Login1SessionEvents events(m_systemBus.connect(QStringLiteral("app-system")),
                               m_sessionBus.connect(QStringLiteral("app-session")), QStringLiteral("331"));
    QSignalSpy locked(&events, &SessionEvents::locked);
    QSignalSpy unlocked(&events, &SessionEvents::unlocked);
    QSignalSpy didWake(&events, &SessionEvents::didWake);
    bool inhibitedDuringWillSleep = false;
    int willSleep = 0;
    // Records, while willSleep is being delivered, whether the fake still sees the newest
    // inhibitor held; this proves the delay lock lasts until the receivers have run.
    QObject::connect(&events, &SessionEvents::willSleep, [&]() {
        ++willSleep;
        inhibitedDuringWillSleep = login1.lastInhibitorHeld();
    });

    // At start: a delay lock for sleep, and the session's present state.
    ASSERT_TRUE(waitUntil([&]() { return events.holdsInhibitor() && !unlocked.isEmpty(); }));
    // Exactly one inhibition: an inhibitor taken twice at start would show here as size 2.
    ASSERT_EQ(login1.inhibitions().size(), 1);
    EXPECT_EQ(login1.inhibitions().first().what, QStringLiteral("sleep"));
    EXPECT_EQ(login1.inhibitions().first().mode, QStringLiteral("delay"));
    EXPECT_EQ(login1.inhibitions().first().who, QStringLiteral("Kivimo"));
    EXPECT_TRUE(login1.lastInhibitorHeld());
    EXPECT_TRUE(locked.isEmpty());

    login1.setLocked(true);
    EXPECT_TRUE(waitUntil([&]() { return locked.size() == 1; }));
    login1.setLocked(false);
    EXPECT_TRUE(waitUntil([&]() { return unlocked.size() == 2; }));

    // PrepareForSleep(true) must give one willSleep and then a released inhibitor, in that order,
    // so the machine is held back only while receivers run.
    login1.prepareForSleep(true);
    EXPECT_TRUE(waitUntil([&]() { return willSleep == 1; }));
    EXPECT_TRUE(inhibitedDuringWillSleep);
    // Released once the receivers ran: the machine may sleep now.
    EXPECT_TRUE(waitUntil([&]() { return !login1.lastInhibitorHeld(); }));
    EXPECT_FALSE(events.holdsInhibitor());

    // On wake a new inhibitor is taken, so the fake's list grows to 2 and lastInhibitorHeld then
    // refers to the new one.
    login1.prepareForSleep(false);
    EXPECT_TRUE(waitUntil([&]() { return didWake.size() == 1; }));
    // Taken again for the next sleep.
    EXPECT_TRUE(waitUntil([&]() { return login1.inhibitions().size() == 2 && events.holdsInhibitor(); }));
    EXPECT_TRUE(login1.lastInhibitorHeld());
    // Waking must not emit willSleep a second time.
    EXPECT_EQ(willSleep, 1);
}

TEST_F(Login1SessionEventsTest, TheScreenSaversOfTheSessionBusLockAndUnlockToo)
{
    // An empty session id leaves out login-manager lock state, yet screen-saver signals on the
    // session bus are still expected to lock and unlock.
    Login1SessionEvents events(m_systemBus.connect(QStringLiteral("app-system")),
                               m_sessionBus.connect(QStringLiteral("app-session")), QString());
    QSignalSpy locked(&events, &SessionEvents::locked);
    QSignalSpy unlocked(&events, &SessionEvents::unlocked);
    // Lets the events object finish subscribing on the session bus before any signal is sent.
    processPendingEvents();

    sendScreenSaverActive(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"), true);
    EXPECT_TRUE(waitUntil([&]() { return locked.size() == 1; }));
    // The unlock comes through the GNOME interface and path while the lock came through the
    // freedesktop one, so both are accepted.
    sendScreenSaverActive(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), false);
    EXPECT_TRUE(waitUntil([&]() { return unlocked.size() == 1; }));
    // Another interface's signal of the same name is not a screen saver's.
    sendScreenSaverActive(QStringLiteral("org.example.Other"), QStringLiteral("/Other"), true);
    processPendingEvents();
    // The 200 ms wait is expected to time out: false means no second locked signal arrived in that
    // window.
    EXPECT_FALSE(waitUntil([&]() { return locked.size() > 1; }, 200));
}

TEST_F(Login1SessionEventsTest, WithoutALoginManagerItSaysSoOnceAndReportsNothing)
{
    // No FakeLogin1 is registered, so the system bus has no login manager for the events object to
    // reach.
    LogCapture log;
    Login1SessionEvents events(m_systemBus.connect(QStringLiteral("app-system")),
                               m_sessionBus.connect(QStringLiteral("app-session")), QStringLiteral("331"));
    QSignalSpy locked(&events, &SessionEvents::locked);
    QSignalSpy unlocked(&events, &SessionEvents::unlocked);
    // Counts info lines of the "monitor" category that begin with the login-manager notice.
    const auto unavailable = [&]() {
        const QList<LogCapture::Line> lines = log.in(QStringLiteral("monitor"));
        return std::count_if(lines.cbegin(), lines.cend(), [](const LogCapture::Line &line) {
            return line.type == QtInfoMsg && line.message.startsWith(u"Lock and sleep events from the login manager");
        });
    };
    EXPECT_TRUE(waitUntil([&]() { return unavailable() == 1; }));
    processPendingEvents();
    // Over a further 300 ms the count must stay at one, so a retry or a second failure must not
    // log the notice again.
    EXPECT_FALSE(waitUntil([&]() { return unavailable() > 1; }, 300));
    EXPECT_FALSE(events.holdsInhibitor());
    EXPECT_TRUE(locked.isEmpty());
    EXPECT_TRUE(unlocked.isEmpty());

    // Not even a system bus.
    LogCapture again;
    // Connections named "nowhere" were never opened; one monitor line is expected right after
    // construction, before any event loop runs.
    Login1SessionEvents alone(QDBusConnection(QStringLiteral("nowhere")), QDBusConnection(QStringLiteral("nowhere")),
                              QString());
    EXPECT_EQ(again.in(QStringLiteral("monitor")).size(), 1);
}

TEST_F(Login1SessionEventsTest, AnUnknownSessionStillGivesSleepButNoLockState)
{
    FakeLogin1 login1(m_systemBus.connect(QStringLiteral("login1")));
    ASSERT_TRUE(login1.registered());
    Login1SessionEvents events(m_systemBus.connect(QStringLiteral("app-system")),
                               m_sessionBus.connect(QStringLiteral("app-session")), QStringLiteral("9"));
    QSignalSpy locked(&events, &SessionEvents::locked);
    QSignalSpy willSleep(&events, &SessionEvents::willSleep);
    // Sleep inhibition still works for an unknown session, even though lock changes for it are not
    // reported.
    ASSERT_TRUE(waitUntil([&]() { return events.holdsInhibitor(); }));
    login1.setLocked(true);
    login1.prepareForSleep(true);
    EXPECT_TRUE(waitUntil([&]() { return willSleep.size() == 1; }));
    EXPECT_TRUE(locked.isEmpty());
}

} // namespace
