// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "kit/register_fonts.h"

Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_ShellAppPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_MenuPlugin)

int main(int argc, char **argv)
{
    // Every test renders without a display, the same on every machine, on
    // the screens a program of them names.
#ifdef KIVIMO_APP_SCREENS
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KIVIMO_APP_SCREENS);
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    qputenv("QT_QUICK_BACKEND", "software");
    // No session bus: nothing here may reach a desktop's tray.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivimo-test-bus");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    registerFonts();
    return RUN_ALL_TESTS();
}
