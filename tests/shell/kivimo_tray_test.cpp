// SPDX-License-Identifier: MIT
#include <csignal>
#include <optional>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fake_status_notifier_watcher.h"
#include "scratch_home.h"
#include "support/event_loop.h"
#include "support/private_bus.h"
#include "support/pulse_server.h"
#include "support/store_probe.h"
#include "xvfb_server.h"

namespace {

const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// The app on the test's own X server and session bus, with a scratch home.
QProcessEnvironment desktopEnvironment(const QTemporaryDir &home, const XvfbServer &x, const PrivateBus &bus)
{
    QProcessEnvironment env = scratchHomeEnvironment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    // Drawn by the CPU: the GL drivers a bare X server offers leave their own
    // allocations behind at exit, which the leak checker would blame on us.
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // No desktop entries: programs are named by their executables.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
    return env;
}

bool startKivimo(QProcess &kivimo, const QProcessEnvironment &env)
{
    kivimo.setProcessEnvironment(env);
    kivimo.setProcessChannelMode(QProcess::ForwardedChannels);
    kivimo.start(QStringLiteral(KIVIMO_BINARY), {});
    return kivimo.waitForStarted(10'000);
}

// A call answered while the loop keeps serving the watcher; no reply on timeout.
std::optional<QDBusMessage> call(QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusPendingCall pending = bus.asyncCall(message, 10'000);
    if (!waitUntil([&]() { return pending.isFinished(); }, 15'000))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

// The title of the item's ToolTip, a (sa(iiay)ss) structure.
QString toolTipTitle(QDBusConnection &bus, const QString &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << QStringLiteral("ToolTip");
    const std::optional<QDBusMessage> reply = call(bus, get);
    if (!reply || reply->arguments().isEmpty())
        return {};
    const QDBusArgument tip = reply->arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString icon;
    QString title;
    QString subtitle;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        tip.beginStructure();
        tip >> width >> height >> pixels;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> subtitle;
    tip.endStructure();
    return title;
}

bool activate(QDBusConnection &bus, const QString &item, int x = 100, int y = 10)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(item, ItemPath, ItemInterface, QStringLiteral("Activate"));
    activate << x << y;
    return call(bus, activate).has_value();
}

// A plain property of the item, as a host reads it.
QVariant itemProperty(QDBusConnection &bus, const QString &item, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << name;
    const std::optional<QDBusMessage> reply = call(bus, get);
    if (!reply || reply->arguments().isEmpty())
        return {};
    return reply->arguments().first().value<QDBusVariant>().variant();
}

// How many pictures IconPixmap, an a(iiay), holds.
int pixmapCount(QDBusConnection &bus, const QString &item)
{
    const QDBusArgument pixmaps = itemProperty(bus, item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
    int count = 0;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> pixels;
        pixmaps.endStructure();
        if (pixels.size() == width * height * 4)
            ++count;
    }
    pixmaps.endArray();
    return count;
}

// Whether the one mic event there is was closed; none when there is no single one.
std::optional<bool> micEventClosed(const QString &database)
{
    const std::unique_ptr<Store> store = StoreProbe::openReadOnly(database);
    if (!store)
        return std::nullopt;
    const QList<QVariantList> rows =
        StoreProbe::rows(*store, QStringLiteral("SELECT ended_at IS NOT NULL FROM events WHERE kind = 'mic'"));
    if (rows.size() != 1)
        return std::nullopt;
    return rows.first().first().toLongLong() != 0;
}

// The app as a desktop user meets it: its eyes in the panel's tray, its
// tooltip following the microphone, its popover on a click, one app per
// user, and an orderly end on SIGTERM.
TEST(KivimoTray, RegistersFollowsTheMicShowsThePopoverAndStaysOne)
{
    PulseServer sound;
    ASSERT_TRUE(sound.start()) << sound.errors().toStdString();
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    FakeStatusNotifierWatcher watcher(panel);
    ASSERT_TRUE(watcher.offer());

    QTemporaryDir home;
    const QProcessEnvironment env = desktopEnvironment(home, x, bus);
    QProcess kivimo;
    ASSERT_TRUE(startKivimo(kivimo, env));

    ASSERT_TRUE(waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 30'000));
    const QString item = watcher.registeredItems().first();
    EXPECT_EQ(watcher.registeredItems().size(), 1);
    EXPECT_EQ(toolTipTitle(panel, item), QStringLiteral("Kivimo, nothing live"));
    // No icon theme holds the symbolic eyes (as for a copy run from its build
    // tree): no name, which a host would look for in vain and then draw
    // nothing, but the pictures.
    EXPECT_EQ(itemProperty(panel, item, QStringLiteral("IconName")).toString(), QString());
    EXPECT_GE(pixmapCount(panel, item), 4);
    // A first launch greets the user.
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Welcome to Kivimo")); }, 20'000));

    // A click on the icon shows the popover; another hides it.
    EXPECT_FALSE(x.showsWindowTitled(QStringLiteral("Kivimo")));
    ASSERT_TRUE(activate(panel, item));
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    ASSERT_TRUE(activate(panel, item));
    EXPECT_TRUE(waitUntil([&]() { return !x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));

    // A panel that restarts gets the icon again.
    watcher.withdraw();
    ASSERT_TRUE(watcher.offer());
    ASSERT_TRUE(waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 20'000));
    EXPECT_EQ(watcher.registeredItems(), QStringList{item});

    // The microphone in use turns the eyes and their words.
    Recorder recorder(QString::fromLatin1(PulseServer::MicName));
    EXPECT_TRUE(waitUntil([&]() { return toolTipTitle(panel, item) == QStringLiteral("Kivimo, mic live"); }, 30'000));

    // A second launch hands over to the first and steps aside.
    QProcess second;
    ASSERT_TRUE(startKivimo(second, env));
    EXPECT_TRUE(waitUntil([&]() { return second.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    EXPECT_EQ(watcher.registeredItems().size(), 1);

    // SIGTERM ends it as Quit does: the open microphone use is closed.
    const QString database = home.filePath(QStringLiteral(".local/share/Kivimo/kivimo.sqlite"));
    ASSERT_EQ(micEventClosed(database), std::optional<bool>(false));
    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivimo.exitCode(), 0);
    EXPECT_EQ(micEventClosed(database), std::optional<bool>(true));
}

// Autostart racing the panel at login: the app starts first, its popover
// stands as an ordinary window meanwhile, Welcome or not, and the tray that
// comes later gets the item, whose popover then opens by each click.
TEST(KivimoTray, ATrayThatComesLaterGetsTheItemAndThePopoverOpensByTheClick)
{
    XvfbServer x(QStringLiteral("1366x768"));
    ASSERT_TRUE(x.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    FakeStatusNotifierWatcher watcher(panel);

    QTemporaryDir home;
    // Installed: the symbolic eyes are in the icon theme.
    const QDir icons(home.filePath(QStringLiteral("share/icons/hicolor")));
    ASSERT_TRUE(icons.mkpath(QStringLiteral("symbolic/apps")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KIVIMO_SYMBOLIC_ICON),
                            icons.filePath(QStringLiteral("symbolic/apps/io.kivimo.Kivimo-symbolic.svg"))));
    QFile index(icons.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    QProcessEnvironment env = desktopEnvironment(home, x, bus);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("share")));
    QProcess kivimo;
    ASSERT_TRUE(startKivimo(kivimo, env));
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Welcome to Kivimo")); }, 30'000));
    // No tray: the popover stands beside Welcome, and stays.
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    waitUntil([]() { return false; }, 500);
    EXPECT_TRUE(x.showsWindowTitled(QStringLiteral("Kivimo")));
    EXPECT_TRUE(x.showsWindowTitled(QStringLiteral("Welcome to Kivimo")));

    // The panel comes up: the item goes to it, the standing popover goes.
    ASSERT_TRUE(watcher.offer());
    ASSERT_TRUE(waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 20'000));
    const QString item = watcher.registeredItems().first();
    EXPECT_TRUE(waitUntil([&]() { return !x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    // Idle: the theme's symbolic eyes for a host that recolours them, and
    // pictures for one that draws them as they are.
    EXPECT_EQ(itemProperty(panel, item, QStringLiteral("IconName")).toString(), QStringLiteral("io.kivimo.Kivimo-symbolic"));
    EXPECT_GE(pixmapCount(panel, item), 4);

    // A click at the top right of the screen, as a top panel reports it.
    ASSERT_TRUE(activate(panel, item, 1340, 12));
    ASSERT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    ASSERT_TRUE(waitUntil([&]() { return x.windowGeometry(QStringLiteral("Kivimo")).isValid(); }, 20'000));
    QRect popover = x.windowGeometry(QStringLiteral("Kivimo"));
    const QRect screen(0, 0, 1366, 768);
    EXPECT_TRUE(screen.contains(popover)) << popover.x() << "," << popover.y();
    EXPECT_GE(popover.x(), 1366 - 420 - 20);
    EXPECT_LE(popover.y(), 30);
    // A popup by the icon, out of the taskbar and the pager.
    const ProgramResult shown = runToEnd(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QStringLiteral("^Kivimo$")},
                                         10'000);
    const QString id = QString::fromUtf8(shown.output).split(QLatin1Char('\n')).value(0).trimmed();
    const ProgramResult states = runToEnd(
        QStringLiteral("xprop"), {QStringLiteral("-display"), x.display(), QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")},
        10'000);
    EXPECT_TRUE(states.output.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.output.constData();
    EXPECT_TRUE(states.output.contains("_NET_WM_STATE_SKIP_PAGER")) << states.output.constData();
    ASSERT_TRUE(activate(panel, item, 1340, 12));
    EXPECT_TRUE(waitUntil([&]() { return !x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));

    // And at the bottom left, as a bottom panel reports it: above the click.
    waitUntil([]() { return false; }, 400);
    ASSERT_TRUE(activate(panel, item, 20, 755));
    ASSERT_TRUE(waitUntil([&]() { return x.windowGeometry(QStringLiteral("Kivimo")).isValid(); }, 20'000));
    popover = x.windowGeometry(QStringLiteral("Kivimo"));
    EXPECT_TRUE(screen.contains(popover)) << popover.x() << "," << popover.y();
    EXPECT_LE(popover.x(), 20);
    EXPECT_LE(popover.y() + popover.height(), 755);

    // The panel goes and comes back: the item goes back to it.
    watcher.withdraw();
    ASSERT_TRUE(watcher.offer());
    EXPECT_TRUE(waitUntil([&]() { return watcher.registeredItems() == QStringList{item}; }, 20'000));

    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(kivimo.exitCode(), 0);
}

// With no tray of any kind the app would be invisible: the popover stands as
// an ordinary window from the launch.
TEST(KivimoTray, WithoutATrayThePopoverOpensAsAWindow)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());

    QTemporaryDir home;
    // Onboarded: the popover is the one window there is.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config/Kivimo")));
    QFile settings(home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nonboarded=true\n");
    settings.close();

    const QProcessEnvironment env = desktopEnvironment(home, x, bus);
    QProcess kivimo;
    ASSERT_TRUE(startKivimo(kivimo, env));

    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo")); }, 30'000));
    EXPECT_FALSE(x.showsWindowTitled(QStringLiteral("Welcome to Kivimo")));

    ::kill(static_cast<pid_t>(kivimo.processId()), SIGTERM);
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(kivimo.exitCode(), 0);
}

} // namespace
