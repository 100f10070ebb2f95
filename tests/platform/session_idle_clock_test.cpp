// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/linux/session_idle_clock.h"
#include "support/fake_clock.h"
#include "support/fake_login1.h"
#include "support/log_capture.h"
#include "support/private_bus.h"

namespace {

class FakeMutterIdleMonitor final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    qulonglong idleMs = 0;

public slots:
    qulonglong GetIdletime() { return idleMs; }
};

class FakeScreenSaver final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    uint idleMs = 0;

public slots:
    uint GetSessionIdleTime() { return idleMs; }
};

// Services answer on a thread of their own: the clock asks with blocking
// calls, which would wait forever on services of the asking thread.
class ServiceThread
{
public:
    ServiceThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
    }
    ~ServiceThread()
    {
        QThread *home = QThread::currentThread();
        run([this, home]() {
            m_objects.clear();
            m_anchor.moveToThread(home);
        });
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_thread.quit();
        m_thread.wait();
    }

    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }

    // Makes the object on the service thread and offers it on the bus.
    template <typename Service>
    Service *offer(const QString &address, const QString &name, const QString &path)
    {
        Service *made = nullptr;
        run([&]() {
            auto service = std::make_unique<Service>();
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            m_connections << name;
            if (bus.registerObject(path, service.get(), QDBusConnection::ExportAllContents)
                && bus.registerService(name))
                made = service.get();
            m_objects.push_back(std::move(service));
        });
        return made;
    }

private:
    QThread m_thread;
    QObject m_anchor;
    QStringList m_connections;
    std::vector<std::unique_ptr<QObject>> m_objects;
};

int unavailableLines(const LogCapture &log)
{
    const QList<LogCapture::Line> lines = log.in(QStringLiteral("monitor"));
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
    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_EQ(idle.secondsSinceInput(), 0);
    EXPECT_EQ(idle.secondsSinceInput(), 0);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::none);
    EXPECT_EQ(unavailableLines(log), 1);
    // A display that does not exist is no answer either.
    SessionIdleClock noDisplay(clock, QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")),
                               QStringLiteral(":98765"));
    EXPECT_EQ(noDisplay.secondsSinceInput(), 0);
}

TEST(SessionIdleClock, TheFirstServiceThatAnswersIsAskedAndKept)
{
    PrivateBus session;
    PrivateBus system(PrivateBus::Kind::system);
    ServiceThread services;
    FakeClock clock(1'700'000'000);

    auto *screenSaver = services.offer<FakeScreenSaver>(session.address(), QStringLiteral("org.freedesktop.ScreenSaver"),
                                                        QStringLiteral("/org/freedesktop/ScreenSaver"));
    ASSERT_NE(screenSaver, nullptr);
    services.run([&]() { screenSaver->idleMs = 5'500; });
    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_DOUBLE_EQ(idle.secondsSinceInput(), 5.5);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::screenSaver);

    auto *mutter = services.offer<FakeMutterIdleMonitor>(session.address(), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                         QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
    ASSERT_NE(mutter, nullptr);
    services.run([&]() { mutter->idleMs = 700'000; });
    // Kept while it answers.
    EXPECT_DOUBLE_EQ(idle.secondsSinceInput(), 5.5);
    // A new clock prefers Mutter.
    SessionIdleClock fresh(clock, session.connect(QStringLiteral("c3")), system.connect(QStringLiteral("c4")), {});
    EXPECT_DOUBLE_EQ(fresh.secondsSinceInput(), 700);
    EXPECT_EQ(fresh.source(), SessionIdleClock::Source::mutter);
}

TEST(SessionIdleClock, TheLoginManagersIdleHintCountsFromWhenItWentIdle)
{
    PrivateBus session;
    PrivateBus system(PrivateBus::Kind::system);
    ServiceThread services;
    FakeClock clock(1'700'000'000);
    FakeLogin1 *login1 = nullptr;
    services.run([&]() {
        login1 = new FakeLogin1(QDBusConnection::connectToBus(system.address(), QStringLiteral("login1")));
    });
    ASSERT_TRUE(login1->registered());

    SessionIdleClock idle(clock, session.connect(QStringLiteral("c1")), system.connect(QStringLiteral("c2")), {});
    EXPECT_EQ(idle.secondsSinceInput(), 0);
    EXPECT_EQ(idle.source(), SessionIdleClock::Source::login1);
    services.run([&]() { login1->setIdle(true, (1'700'000'000ull - 620) * 1'000'000ull); });
    EXPECT_DOUBLE_EQ(idle.secondsSinceInput(), 620);
    // A hint from the future is no idle time.
    services.run([&]() { login1->setIdle(true, (1'700'000'000ull + 60) * 1'000'000ull); });
    EXPECT_EQ(idle.secondsSinceInput(), 0);

    services.run([&]() { delete login1; });
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
}

TEST(SessionIdleClock, UnderXvfbInputResetsTheReading)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    QProcess server;
    // The server picks a free display and writes its number once it listens.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    while (!number.endsWith('\n') && server.waitForReadyRead(10'000))
        number += server.readAllStandardOutput();
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    ASSERT_GT(display.size(), 1);
    FakeClock clock;
    SessionIdleClock idle(clock, QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")),
                          display);
    idle.secondsSinceInput();
    ASSERT_EQ(idle.source(), SessionIdleClock::Source::x11);
    QThread::msleep(1200);
    EXPECT_GE(idle.secondsSinceInput(), 1.0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess input;
    input.setProcessEnvironment(environment);
    input.start(xdotool, {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("20")});
    ASSERT_TRUE(input.waitForFinished());
    EXPECT_LT(idle.secondsSinceInput(), 1.0);
    // A server that goes away ends the readings, not the program.
    server.terminate();
    server.waitForFinished();
    EXPECT_EQ(idle.secondsSinceInput(), 0);
}

} // namespace

#include "session_idle_clock_test.moc"
