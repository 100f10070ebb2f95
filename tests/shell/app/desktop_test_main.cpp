// SPDX-License-Identifier: MIT
// The app's windows on a desktop of the test's own: `--screen=WxH` gives the
// screen's size, `--wayland` makes it weston's headless output with the app
// as its Wayland-only client, `--xwayland` weston inside an X server with the
// app as its XWayland client.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "desktop_session.h"

Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_ShellAppPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_MenuPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelineWindowPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_TimelinePanelsPlugin)

DesktopSession *desktop = nullptr;

namespace {

// What CTest takes for a skipped test (SKIP_RETURN_CODE).
constexpr int SkippedExitCode = 77;

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QSize screen(1366, 768);
    DesktopSession::Kind kind = DesktopSession::Kind::x11;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--screen=")) {
            const QList<QByteArray> sides = argument.mid(9).split('x');
            if (sides.size() == 2)
                screen = QSize(sides[0].toInt(), sides[1].toInt());
        } else if (argument == "--wayland") {
            kind = DesktopSession::Kind::wayland;
        } else if (argument == "--xwayland") {
            kind = DesktopSession::Kind::xwayland;
        }
    }
    // weston comes with scripts/install-deps; a machine without it skips
    // the Wayland sessions rather than failing them.
    if (kind != DesktopSession::Kind::x11 && QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
        fprintf(stderr, "Skipped: no weston on this machine for a Wayland session\n");
        return SkippedExitCode;
    }
    DesktopSession session(screen, kind);
    if (!session.isRunning()) {
        fprintf(stderr, "No desktop: %s\n", qPrintable(session.error()));
        return 1;
    }
    desktop = &session;
    // The app's files land in a scratch home; no session bus is reached.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivimo-test-bus");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
