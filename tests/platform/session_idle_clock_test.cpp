// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/desktop/session_idle_clock.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/fake_idle_services.h"
#include "support/fake_login1.h"
#include "support/log_capture.h"
#include "support/private_bus.h"

namespace {

// A reading, once the clock has its answers: the first reading asks, and
// gives the last answer until the services reply.
double settledReading(SessionIdleClock &idle)
{
    // An answer to a question asked before the test changed a service's
    // value would say the old value.
    EXPECT_TRUE(waitUntil([&] { return !idle.isAsking(); }));
    // This reading's value is thrown away; it only starts a question asked after the test's latest
    // change.
    idle.secondsSinceInput();
    EXPECT_TRUE(waitUntil([&] { return !idle.isAsking(); }));
    // The answer now held replies to the question just waited for, so it reflects the current
    // service values.
    return idle.secondsSinceInput();
}

// Private buses with idle services on a thread of their own.
class SessionIdleClockServices : public ::testing::Test
{
protected:
    // Two private buses stand in for the session and system buses, the fake services live on a
    // thread of their own, and the clock is held at 1,700,000,000 seconds.
    PrivateBus session;
    PrivateBus system{PrivateBus::Kind::system};
    ServiceThread services;
    FakeClock clock{1'700'000'000};
};

int unavailableLines(const LogCapture &log)
{
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("monitor"));
    // Counts the exact info message in the monitor category, which is how "said once" is checked.
    return static_cast<int>(std::count_if(lines.cbegin(), lines.cend(), [](const LogCapture::Line &line) {
        return line.type == QtInfoMsg && line.message == u"Input idle time unavailable: the user counts as present";
    }));
}

TEST(SessionIdleClock, NobodyToAskMeansPresentAndIsSaidOnce)
{
    PrivateBus session;
    PrivateBus system(PrivateBus::Kind::system);
    FakeClock clock(1000);
    LogCapture log;
    // The buses have no services and no X display is given, so nothing can answer.
    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_EQ(idle.secondsSinceInput(), 0);
    EXPECT_EQ(settledReading(idle), 0);
    EXPECT_EQ(settledReading(idle), 0);
    // The fake clock never advances, so a reading inside the same minute must not start another
    // question.
    EXPECT_FALSE(idle.isAsking()) << "asked again before a minute passed";
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::none);
    EXPECT_EQ(unavailableLines(log), 1);
    // A display that does not exist is no answer either.
    SessionIdleClock noDisplay(clock, QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")),
                               QStringLiteral(":98765"));
    // Unconnected buses and a display number that no server uses still read as present, that is 0,
    // without failing.
    EXPECT_EQ(noDisplay.secondsSinceInput(), 0);
    EXPECT_EQ(settledReading(noDisplay), 0);
    EXPECT_EQ(noDisplay.source(), SessionIdleClock::Source::none);
}

TEST_F(SessionIdleClockServices, TheFirstServiceThatAnswersIsAskedAndKept)
{
    // offer gives null when the fake service could not be registered.
    auto *screenSaver = FakeScreenSaver::offer(services, session.address());
    ASSERT_NE(screenSaver, nullptr);
    // The value is changed on the service thread, where the fake lives.
    services.run([&]() { screenSaver->idleMs = 5'500; });
    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_EQ(idle.secondsSinceInput(), 0) << "present until a service answers";
    ASSERT_TRUE(waitUntil([&] { return !idle.isAsking(); }));
    // 5,500 ms idle reads as 5.5 seconds.
    EXPECT_DOUBLE_EQ(idle.secondsSinceInput(), 5.5);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::screenSaver);

    auto *mutter = FakeMutterIdleMonitor::offer(services, session.address());
    ASSERT_NE(mutter, nullptr);
    services.run([&]() { mutter->idleMs = 700'000; });
    // Kept while it answers, and each reading asks it again.
    services.run([&]() { screenSaver->idleMs = 6'000; });
    EXPECT_DOUBLE_EQ(settledReading(idle), 6);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::screenSaver);
    // A new clock prefers Mutter.
    SessionIdleClock fresh(clock, session.connect(QStringLiteral("c3")), system.connect(QStringLiteral("c4")), {});
    // A new clock picks Mutter first: 700,000 ms reads as 700 seconds.
    EXPECT_DOUBLE_EQ(settledReading(fresh), 700);
    EXPECT_EQ(fresh.source(), SessionIdleClock::Source::mutter);
}

TEST_F(SessionIdleClockServices, AServiceThatNeverAnswersIsPassedOverAndTheReadingGoesOn)
{
    auto *mutter = FakeMutterIdleMonitor::offer(services, session.address());
    auto *screenSaver = FakeScreenSaver::offer(services, session.address());
    ASSERT_NE(mutter, nullptr);
    ASSERT_NE(screenSaver, nullptr);
    mutter->idleMs = 700'000;
    screenSaver->idleMs = 9'000;

    // Chosen first, then silent: the reading goes on as present and the
    // next one looks again, past the silent service.
    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_DOUBLE_EQ(settledReading(idle), 700);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::mutter);
    ASSERT_TRUE(waitUntil([&] { return !idle.isAsking(); }));
    // Once Mutter is silent, the next reading gives the last answer, 700. After that question goes
    // unanswered, the source is none and readings give 0 until the screen saver's 9,000 ms, that
    // is 9 seconds, is found.
    mutter->silent = true;
    EXPECT_DOUBLE_EQ(idle.secondsSinceInput(), 700) << "the last answer";
    ASSERT_TRUE(waitUntil([&] { return !idle.isAsking(); }));
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::none);
    EXPECT_EQ(idle.secondsSinceInput(), 0);
    EXPECT_DOUBLE_EQ(settledReading(idle), 9);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::screenSaver);

    // Silent from the start: the first reading does not wait for it.
    const int callsBefore = mutter->calls;
    SessionIdleClock fresh(clock, session.connect(QStringLiteral("c3")), system.connect(QStringLiteral("c4")), {});
    EXPECT_EQ(fresh.secondsSinceInput(), 0);
    EXPECT_TRUE(fresh.isAsking());
    EXPECT_DOUBLE_EQ(settledReading(fresh), 9);
    EXPECT_EQ(fresh.source(), SessionIdleClock::Source::screenSaver);
    // The new clock asks the silent Mutter exactly once before settling on the screen saver.
    EXPECT_EQ(mutter->calls, callsBefore + 1);
}

TEST_F(SessionIdleClockServices, TheLoginManagersIdleHintCountsFromWhenItWentIdle)
{
    FakeLogin1 *login1 = nullptr;
    // The fake login manager is built on the service thread, with its own connection to the system
    // bus named "login1".
    services.run(
        [&]() { login1 = new FakeLogin1(QDBusConnection::connectToBus(system.address(), QStringLiteral("login1"))); });
    ASSERT_TRUE(login1->registered());

    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    // A login manager that answers but is not idle gives 0, yet it is still kept as the source.
    EXPECT_EQ(settledReading(idle), 0);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::login1);
    // The hint is in microseconds. (1,700,000,000 − 620) × 1,000,000 is 620 seconds before the
    // clock's time, so the reading is 620.
    services.run([&]() { login1->setIdle(true, (1'700'000'000ull - 620) * 1'000'000ull); });
    EXPECT_DOUBLE_EQ(settledReading(idle), 620);
    // A hint from the future is no idle time.
    services.run([&]() { login1->setIdle(true, (1'700'000'000ull + 60) * 1'000'000ull); });
    // A hint 60 seconds after the clock's time would give a negative value; it reads as 0 instead.
    EXPECT_EQ(settledReading(idle), 0);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::login1);

    // The fake is deleted on the thread that made it, and its named connection is then closed.
    services.run([&]() { delete login1; });
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
}

TEST(SessionIdleClock, UnderXvfbInputResetsTheReading)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // Skipped rather than failed when the X tools are not installed.
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    QProcess server;
    // The server picks a free display and writes its number once it listens.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    // Reads the display number until its line feed, waiting up to 10 seconds for each piece.
    while (!number.endsWith('\n') && server.waitForReadyRead(10'000))
        number += server.readAllStandardOutput();
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    // More than the colon means a number was actually read.
    ASSERT_GT(display.size(), 1);
    FakeClock clock;
    // Both buses are unconnected, so only the X server can be the source.
    SessionIdleClock idle(clock, QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")),
                          display);
    idle.secondsSinceInput();
    ASSERT_EQ(idle.source(), SessionIdleClock::Source::x11);
    // After 1.2 seconds without input, the reading must be at least 1 second.
    QThread::msleep(1200);
    EXPECT_GE(idle.secondsSinceInput(), 1.0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess input;
    input.setProcessEnvironment(environment);
    // A pointer move on that display counts as input and brings the reading back under 1 second.
    input.start(xdotool, {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("20")});
    ASSERT_TRUE(input.waitForFinished());
    EXPECT_LT(idle.secondsSinceInput(), 1.0);
    // A server that goes away ends the readings, not the program.
    server.terminate();
    server.waitForFinished();
    // Once the server has gone, readings fall back to 0.
    EXPECT_EQ(idle.secondsSinceInput(), 0);
}

} // namespace
