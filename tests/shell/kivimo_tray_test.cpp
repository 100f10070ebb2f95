// SPDX-License-Identifier: MIT
#include <csignal>
#include <optional>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fake_status_notifier_watcher.h"
#include "scratch_home.h"
#include "support/dbus_call.h"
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

// Reads an a(iiay) of pictures, as the item sends its icons; gives how many
// hold the pixels their width and height call for.
int readPixmaps(const QDBusArgument &pixmaps)
{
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

// The title of the item's ToolTip, a (sa(iiay)ss) structure.
QString toolTipTitle(QDBusConnection &bus, const QString &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << QStringLiteral("ToolTip");
    const std::optional<QDBusMessage> reply = callServing(bus, get);
    if (!reply || reply->arguments().isEmpty())
        return {};
    const QDBusArgument tip = reply->arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString icon;
    QString title;
    QString subtitle;
    tip.beginStructure();
    tip >> icon;
    readPixmaps(tip);
    tip >> title >> subtitle;
    tip.endStructure();
    return title;
}

bool activate(QDBusConnection &bus, const QString &item, int x = 100, int y = 10)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(item, ItemPath, ItemInterface, QStringLiteral("Activate"));
    activate << x << y;
    return callServing(bus, activate).has_value();
}

// A plain property of the item, as a host reads it.
QVariant itemProperty(QDBusConnection &bus, const QString &item, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, ItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ItemInterface << name;
    const std::optional<QDBusMessage> reply = callServing(bus, get);
    if (!reply || reply->arguments().isEmpty())
        return {};
    return reply->arguments().first().value<QDBusVariant>().variant();
}

// How many pictures IconPixmap holds.
int pixmapCount(QDBusConnection &bus, const QString &item)
{
    return readPixmaps(itemProperty(bus, item, QStringLiteral("IconPixmap")).value<QDBusArgument>());
}

// Whether the one mic event there is was closed; none when there is no single one.
// The _NET_WM_STATE of the shown popover, as xprop prints it.
ProgramResult popoverWindowState(const XvfbServer &x)
{
    const ProgramResult shown = runToEnd(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("^Kivimo$")},
                                         10'000);
    const QString id = QString::fromUtf8(shown.output).split(QLatin1Char('\n')).value(0).trimmed();
    return runToEnd(
        QStringLiteral("xprop"),
        {QStringLiteral("-display"), x.display(), QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}, 10'000);
}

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
    index.write(
        "[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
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
    EXPECT_EQ(itemProperty(panel, item, QStringLiteral("IconName")).toString(),
              QStringLiteral("io.kivimo.Kivimo-symbolic"));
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
    const ProgramResult states = popoverWindowState(x);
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

// Settings of a user who went through Welcome before.
bool writeOnboarded(const QTemporaryDir &home)
{
    QFile settings(home.filePath(QStringLiteral(".config/Kivimo/Kivimo.conf")));
    return QDir(home.path()).mkpath(QStringLiteral(".config/Kivimo")) && settings.open(QIODevice::WriteOnly)
        && settings.write("[General]\nonboarded=true\n") > 0;
}

// One entry of the item's exported menu as a host reads it.
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
};

// The entries under the root of a (u(ia{sv}av)) answer to GetLayout; the
// root's own properties in root.
QList<MenuEntry> menuEntries(const QDBusMessage &layout, QVariantMap *root = nullptr)
{
    QList<MenuEntry> entries;
    if (layout.arguments().size() != 2)
        return entries;
    const QDBusArgument tree = layout.arguments().at(1).value<QDBusArgument>();
    int id = -1;
    QVariantMap properties;
    tree.beginStructure();
    tree >> id >> properties;
    if (root)
        *root = properties;
    tree.beginArray();
    while (!tree.atEnd()) {
        QDBusVariant child;
        tree >> child;
        const QDBusArgument entry = child.variant().value<QDBusArgument>();
        MenuEntry read;
        entry.beginStructure();
        entry >> read.id >> read.properties;
        entry.beginArray();
        while (!entry.atEnd()) {
            QDBusVariant grandchild;
            entry >> grandchild;
        }
        entry.endArray();
        entry.endStructure();
        entries << read;
    }
    tree.endArray();
    tree.endStructure();
    return entries;
}

QDBusMessage menuCall(const QString &item, const QString &menuPath, const QString &method)
{
    return QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"), method);
}

// A copy of the app laid out as installed (its pictures, no icon theme), whose build carries an update key
// and a feed at a loopback port where nothing answers: its menu's check for
// updates is on, and its answer comes at once, without the network.
struct UpdatingInstall
{
    UpdatingInstall()
    {
        const QDir root(dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("share/kivimo"));
        ok = QFile::copy(QStringLiteral(KIVIMO_BINARY), root.filePath(QStringLiteral("bin/kivimo")));
        // The pictures it draws its eyes and cards from, beside the build's own binary.
        const QDir icons(
            QFileInfo(QStringLiteral(KIVIMO_BINARY)).dir().filePath(QStringLiteral("../share/kivimo/icons")));
        ok = ok && root.mkpath(QStringLiteral("share/kivimo/icons"));
        for (const QString &name : icons.entryList(QDir::Files))
            ok = ok && QFile::copy(icons.filePath(name), root.filePath(QStringLiteral("share/kivimo/icons/") + name));
        QFile plist(root.filePath(QStringLiteral("share/kivimo/Info.plist")));
        ok = ok && plist.open(QIODevice::WriteOnly);
        const QByteArray key = QByteArray(32, '\x5a').toBase64();
        plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                    "\t<key>CFBundleIdentifier</key>\n\t<string>io.kivimo.Kivimo</string>\n"
                    "\t<key>CFBundleShortVersionString</key>\n\t<string>1.0</string>\n"
                    "\t<key>SUPublicEDKey</key>\n\t<string>" + key + "</string>\n"
                    "\t<key>SUFeedURL</key>\n\t<string>http://127.0.0.1:9/appcast.json</string>\n"
                    "</dict>\n</plist>\n");
    }
    QString program() const { return dir.filePath(QStringLiteral("bin/kivimo")); }

    QTemporaryDir dir;
    bool ok = false;
};

// A host that draws the item's menu itself (lxqt-panel, Plasma, GNOME's
// AppIndicator extension) reads it over com.canonical.dbusmenu from the
// item's Menu path: the tray menu's entries with their texts, and a click
// reported by the host runs the entry here. ContextMenu is still answered.
TEST(KivimoTray, ExportsItsMenuAndTheHostsClickRunsTheEntry)
{
    XvfbServer x(QStringLiteral("1366x768"));
    ASSERT_TRUE(x.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    FakeStatusNotifierWatcher watcher(panel);
    ASSERT_TRUE(watcher.offer());
    UpdatingInstall install;
    ASSERT_TRUE(install.ok);

    QTemporaryDir home;
    ASSERT_TRUE(writeOnboarded(home));
    QProcess kivimo;
    kivimo.setProcessEnvironment(desktopEnvironment(home, x, bus));
    kivimo.setProcessChannelMode(QProcess::ForwardedChannels);
    kivimo.start(install.program(), {});
    ASSERT_TRUE(kivimo.waitForStarted(10'000));
    ASSERT_TRUE(waitUntil([&]() { return !watcher.registeredItems().isEmpty(); }, 30'000));
    const QString item = watcher.registeredItems().first();

    const QString menuPath = itemProperty(panel, item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_EQ(menuPath, QStringLiteral("/MenuBar"));
    const auto menuProperty = [&](const QString &name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            item, menuPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("com.canonical.dbusmenu") << name;
        const std::optional<QDBusMessage> reply = callServing(panel, get);
        return reply && !reply->arguments().isEmpty() ? reply->arguments().first().value<QDBusVariant>().variant()
                                                      : QVariant();
    };
    EXPECT_EQ(menuProperty(QStringLiteral("Version")), QVariant(uint(3)));
    EXPECT_EQ(menuProperty(QStringLiteral("Status")).toString(), QStringLiteral("normal"));

    // The whole tree, as lxqt-panel asks for it.
    QDBusMessage getLayout = menuCall(item, menuPath, QStringLiteral("GetLayout"));
    getLayout << 0 << -1 << QStringList();
    const std::optional<QDBusMessage> layout = callServing(panel, getLayout);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->signature(), QStringLiteral("u(ia{sv}av)"));
    QVariantMap root;
    const QList<MenuEntry> entries = menuEntries(*layout, &root);
    EXPECT_EQ(root.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Check for Updates…"));
    EXPECT_EQ(entries[1].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Settings…"));
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("label")).toString(), QStringLiteral("Quit Kivimo"));
    for (const MenuEntry &entry : entries)
        EXPECT_TRUE(entry.properties.value(QStringLiteral("enabled"), true).toBool()) << entry.id;
    const int checkId = entries[0].id;
    const int settingsId = entries[1].id;
    const int quitId = entries[3].id;

    // The same entries one by one, as Plasma reads them.
    qDBusRegisterMetaType<QList<int>>();
    QDBusMessage getGroup = menuCall(item, menuPath, QStringLiteral("GetGroupProperties"));
    getGroup << QVariant::fromValue(QList<int>{quitId, 999}) << QStringList{QStringLiteral("label")};
    const std::optional<QDBusMessage> group = callServing(panel, getGroup);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->signature(), QStringLiteral("a(ia{sv})"));
    QDBusMessage getProperty = menuCall(item, menuPath, QStringLiteral("GetProperty"));
    getProperty << settingsId << QStringLiteral("label");
    const std::optional<QDBusMessage> label = callServing(panel, getProperty);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Settings…"));
    QDBusMessage aboutToShow = menuCall(item, menuPath, QStringLiteral("AboutToShow"));
    aboutToShow << 0;
    const std::optional<QDBusMessage> shown = callServing(panel, aboutToShow);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->arguments().value(0), QVariant(false));

    const auto click = [&](int id) {
        QDBusMessage event = menuCall(item, menuPath, QStringLiteral("Event"));
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(QString()))) << uint(0);
        return callServing(panel, event).has_value();
    };
    // An entry that is not there is an error, and runs nothing.
    EXPECT_FALSE(click(999));

    // "Check for Updates…" answers with the update window, here that the feed is out of reach.
    EXPECT_FALSE(x.showsWindowTitled(QStringLiteral("Software Update")));
    ASSERT_TRUE(click(checkId));
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Software Update")); }, 20'000));
    ASSERT_TRUE(click(settingsId));
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Kivimo Settings")); }, 20'000));

    // Hosts that ask for the menu by ContextMenu still get an answer.
    QDBusMessage contextMenu =
        QDBusMessage::createMethodCall(item, ItemPath, ItemInterface, QStringLiteral("ContextMenu"));
    contextMenu << 300 << 300;
    EXPECT_TRUE(callServing(panel, contextMenu).has_value());

    // Quit ends the app in order.
    ASSERT_TRUE(click(quitId));
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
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
    ASSERT_TRUE(writeOnboarded(home));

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

namespace {

// The screen's pixels from xwd's dump of the root window: a ZPixmap of four
// bytes a pixel, as Xvfb's 24-bit screen gives, in rows of 0xRRGGBB.
struct ScreenPixels
{
    int width = 0;
    int height = 0;
    QList<quint32> rgb;

    quint32 at(int x, int y) const { return rgb.value(qsizetype(y) * width + x); }
};

std::optional<ScreenPixels> screenPixels(const XvfbServer &x)
{
    const ProgramResult dump =
        runToEnd(QStringLiteral("xwd"),
                 {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-display"), x.display()}, 20'000);
    const QByteArray &data = dump.output;
    const auto field = [&](int index) -> quint32 {
        const qsizetype at = qsizetype(index) * 4;
        if (data.size() < at + 4)
            return 0;
        return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16
            | quint32(quint8(data[at + 2])) << 8 | quint32(quint8(data[at + 3]));
    };
    const quint32 headerSize = field(0);
    const quint32 format = field(2);
    const quint32 byteOrder = field(7);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    ScreenPixels pixels;
    pixels.width = int(field(4));
    pixels.height = int(field(5));
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (dump.exitCode != 0 || format != 2 || pixels.width <= 0 || bytesPerLine / quint32(pixels.width) != 4
        || data.size() < start + qsizetype(bytesPerLine) * pixels.height)
        return std::nullopt;
    pixels.rgb.reserve(qsizetype(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const char *p = data.constData() + start + qsizetype(y) * bytesPerLine + qsizetype(x) * 4;
            const quint32 value = byteOrder == 0
                ? quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
                : quint32(quint8(p[3])) | quint32(quint8(p[2])) << 8 | quint32(quint8(p[1])) << 16;
            pixels.rgb.push_back(value);
        }
    }
    return pixels;
}

int channelDistance(quint32 a, quint32 b)
{
    return std::abs(int(a >> 16 & 0xff) - int(b >> 16 & 0xff)) + std::abs(int(a >> 8 & 0xff) - int(b >> 8 & 0xff))
        + std::abs(int(a & 0xff) - int(b & 0xff));
}

} // namespace

// Debian's own LXQt panel as the tray host, at the bottom of a small
// laptop's screen with its tray alone on it: it takes the item, draws the
// eyes so they stand out from its panel (a copy with no icon theme of its
// own offers pictures only), its click opens the popover by the icon, above
// the panel and out of the taskbar, and its right-click shows the app's menu,
// whose entries run. Skipped where lxqt-panel or xwd is absent.
TEST(KivimoTray, LxqtPanelDrawsTheEyesAndItsClickOpensThePopoverByThem)
{
    const QString panelProgram = QStandardPaths::findExecutable(QStringLiteral("lxqt-panel"));
    if (panelProgram.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        GTEST_SKIP() << "no lxqt-panel or no xwd on this machine";
    XvfbServer x(QStringLiteral("1366x768"));
    ASSERT_TRUE(x.isRunning());
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection probe = bus.connect(QStringLiteral("probe"));

    QTemporaryDir panelHome;
    ASSERT_TRUE(QDir(panelHome.path()).mkpath(QStringLiteral("config/lxqt")));
    QFile config(panelHome.filePath(QStringLiteral("config/lxqt/panel.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        "panels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition=Bottom\ndesktop=0\n\n"
        "[statusnotifier]\nalignment=Left\ntype=statusnotifier\n");
    config.close();
    QProcessEnvironment panelEnv = QProcessEnvironment::systemEnvironment();
    panelEnv.insert(QStringLiteral("HOME"), panelHome.path());
    panelEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), panelHome.filePath(QStringLiteral("config")));
    panelEnv.insert(QStringLiteral("DISPLAY"), x.display());
    panelEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    panelEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    panelEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess panel;
    panel.setProcessEnvironment(panelEnv);
    panel.setProcessChannelMode(QProcess::MergedChannels);
    panel.start(panelProgram, {});
    ASSERT_TRUE(panel.waitForStarted(10'000));
    const auto watcherItems = [&]() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const std::optional<QDBusMessage> reply = callServing(probe, get);
        if (!reply || reply->arguments().isEmpty())
            return QStringList();
        return reply->arguments().first().value<QDBusVariant>().variant().toStringList();
    };
    ASSERT_TRUE(waitUntil(
        [&]() {
            return probe.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
        },
        30'000));

    QTemporaryDir home;
    // A build that checks for updates: its menu's first entry is on.
    UpdatingInstall install;
    ASSERT_TRUE(install.ok);
    QProcess kivimo;
    kivimo.setProcessEnvironment(desktopEnvironment(home, x, bus));
    kivimo.setProcessChannelMode(QProcess::ForwardedChannels);
    kivimo.start(install.program(), {});
    ASSERT_TRUE(kivimo.waitForStarted(10'000));
    ASSERT_TRUE(waitUntil([&]() { return !watcherItems().isEmpty(); }, 30'000));
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Welcome to Kivimo")); }, 30'000));

    // The panel's strip along the bottom, its tray at the left: pixels that
    // stand out from the panel's own colour (taken at the far right) are the eyes.
    QRect eyes;
    ASSERT_TRUE(waitUntil(
        [&]() {
            const std::optional<ScreenPixels> screen = screenPixels(x);
            if (!screen || screen->width != 1366 || screen->height != 768)
                return false;
            const quint32 background = screen->at(1360, 760);
            eyes = QRect();
            int standing = 0;
            for (int y = 740; y < 768; ++y) {
                for (int column = 0; column < 120; ++column) {
                    if (channelDistance(screen->at(column, y), background) > 200) {
                        ++standing;
                        eyes |= QRect(column, y, 1, 1);
                    }
                }
            }
            return standing >= 20;
        },
        20'000))
        << "no eyes drawn in the panel";

    const auto xdotool = [](const QStringList &arguments) {
        return runToEnd(QStringLiteral("xdotool"), arguments, 10'000).exitCode;
    };
    // A click on them: the popover above the bottom panel, by the icon.
    ASSERT_TRUE(runToEnd(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QString::number(eyes.center().x()),
                          QString::number(eyes.center().y()), QStringLiteral("click"), QStringLiteral("1")},
                         10'000)
                    .exitCode
                == 0);
    ASSERT_TRUE(waitUntil([&]() { return x.windowGeometry(QStringLiteral("Kivimo")).isValid(); }, 20'000));
    const QRect popover = x.windowGeometry(QStringLiteral("Kivimo"));
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(popover)) << popover.x() << "," << popover.y();
    EXPECT_LE(popover.bottom(), eyes.top()) << popover.y() << " " << popover.height();
    EXPECT_LE(popover.left(), eyes.center().x());
    const ProgramResult states = popoverWindowState(x);
    EXPECT_TRUE(states.output.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.output.constData();

    // Another click puts the popover away.
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    ASSERT_TRUE(waitUntil([&]() { return !x.showsWindowTitled(QStringLiteral("Kivimo")); }, 20'000));
    waitUntil([]() { return false; }, 500);

    // A right-click on the eyes: the panel draws the app's menu, which it
    // read over dbusmenu, in a window of its own above them.
    const std::optional<ScreenPixels> before = screenPixels(x);
    ASSERT_TRUE(before.has_value());
    QRect menu;
    std::optional<ScreenPixels> after;
    const auto menuShown = [&]() {
        return waitUntil(
            [&]() {
                after = screenPixels(x);
                if (!after || after->width != before->width || after->height != before->height)
                    return false;
                menu = QRect();
                for (int y = 0; y < eyes.top(); ++y) {
                    for (int column = 0; column < 400; ++column) {
                        if (after->at(column, y) != before->at(column, y))
                            menu |= QRect(column, y, 1, 1);
                    }
                }
                return menu.width() >= 60 && menu.height() >= 50;
            },
            20'000);
    };
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("3")}), 0);
    ASSERT_TRUE(menuShown()) << "no menu shown by the right-click";
    // The screen with the menu, for a look: build tree, tests/shell/lxqt_panel_tray_menu.png.
    QImage picture(after->width, after->height, QImage::Format_RGB32);
    for (int y = 0; y < after->height; ++y)
        for (int column = 0; column < after->width; ++column)
            picture.setPixel(column, y, after->at(column, y));
    picture.save(QStringLiteral(KIVIMO_TRAY_PICTURES "/lxqt_panel_tray_menu.png"));
    EXPECT_LE(menu.bottom(), eyes.bottom()) << menu.y() << " " << menu.height();
    EXPECT_LE(menu.left(), eyes.center().x() + 4);

    // Its first entry, from the keyboard: "Check for Updates…" answers with
    // the update window (the feed is at a loopback port where nothing listens).
    EXPECT_FALSE(x.showsWindowTitled(QStringLiteral("Software Update")));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Down")}), 0);
    waitUntil([]() { return false; }, 300);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(waitUntil([&]() { return x.showsWindowTitled(QStringLiteral("Software Update")); }, 20'000));
    waitUntil([]() { return false; }, 500);

    // Its last entry: Quit ends the app in order.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(eyes.center().x()),
                       QString::number(eyes.center().y()), QStringLiteral("click"), QStringLiteral("3")}),
              0);
    ASSERT_TRUE(menuShown()) << "no menu shown by the second right-click";
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Up")}), 0);
    waitUntil([]() { return false; }, 300);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(kivimo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivimo.exitCode(), 0);

    kivimo.terminate();
    EXPECT_TRUE(waitUntil([&]() { return kivimo.state() == QProcess::NotRunning; }, 30'000));
    panel.terminate();
    if (!panel.waitForFinished(10'000))
        panel.kill();
}
