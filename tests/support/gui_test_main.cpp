// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The kit every window draws with; a test adds its own modules' imports in a
// file of its own.
Q_IMPORT_QML_PLUGIN(Kivimo_KitPlugin)

int main(int argc, char **argv)
{
    // Every test renders without a display, the same on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
