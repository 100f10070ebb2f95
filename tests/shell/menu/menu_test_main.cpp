// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Kivimo_MenuPlugin)

int main(int argc, char **argv)
{
    // The pictures render without a display, the same on every machine, on
    // a laptop-sized screen.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KIVIMO_MENU_FIXTURES "/offscreen_screen.json");
    qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
