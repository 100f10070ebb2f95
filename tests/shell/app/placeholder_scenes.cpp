// SPDX-License-Identifier: MIT
#include "placeholder_scenes.h"

#include <QQmlEngine>
#include <QSize>
#include <QUrl>

#include "shell/app/app_icon.h"
#include "shell/app/window_controller.h"

namespace {

// Registered under a module of the tests' own, as the controller makes every
// window by module and type.
void registerPlaceholderType()
{
    // A function-local static runs the registration once, however often the scenes are registered,
    // and C++11 makes its initialisation thread-safe.
    [[maybe_unused]] static const bool registered = [] {
        qmlRegisterType(QUrl(QStringLiteral("qrc:/kivimo-test/PlaceholderScene.qml")), "KivimoTest.Scenes", 1, 0,
                        "PlaceholderScene");
        return true;
    }();
}

// A window sized to its content keeps that size; the timeline resizes down
// to its minimum.
SceneEntry placeholder(const QString &title, QSize size, QSize minimum, QSize maximum)
{
    // The lambda captures the title and sizes by value, so the property map is rebuilt from copies
    // each time the controller makes the window. The trailing {} leaves the entry's last field
    // empty.
    return SceneEntry{QStringLiteral("KivimoTest.Scenes"),
                      QStringLiteral("PlaceholderScene"),
                      [=]() {
                          return QVariantMap{{QStringLiteral("title"), title},
                                             {QStringLiteral("width"), size.width()},
                                             {QStringLiteral("height"), size.height()},
                                             {QStringLiteral("minimumWidth"), minimum.width()},
                                             {QStringLiteral("minimumHeight"), minimum.height()},
                                             {QStringLiteral("maximumWidth"), maximum.width()},
                                             {QStringLiteral("maximumHeight"), maximum.height()}};
                      },
                      {}};
}

SceneEntry fixed(const QString &title, QSize size)
{
    // Minimum, size and maximum are all equal, so the window cannot be resized.
    return placeholder(title, size, size, size);
}

} // namespace

// Each scene is registered under the name the controller opens it by. Only the timeline gets an
// icon, set on the entry before it is registered.
void registerPlaceholderScenes(WindowController &windows)
{
    registerPlaceholderType();
    // QWINDOWSIZE_MAX: no limit.
    SceneEntry timeline =
        placeholder(QStringLiteral("Kivimo — Timeline"), {1280, 800}, {900, 560}, {16777215, 16777215});
    timeline.icon = kivimoAppIcon();
    windows.registerScene(QStringLiteral("timeline"), timeline);
    windows.registerScene(QStringLiteral("away"), fixed(QStringLiteral("While you were away"), {520, 420}));
    windows.registerScene(QStringLiteral("settings"), fixed(QStringLiteral("Kivimo Settings"), {560, 480}));
    windows.registerScene(QStringLiteral("welcome"), fixed(QStringLiteral("Welcome to Kivimo"), {560, 480}));
}
