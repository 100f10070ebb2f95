// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QWindow>

// The kit's windows are drawn edge to edge: no system title bar or buttons,
// moved by dragging their background.
class WindowChrome : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Removes the window's own frame and buttons; gives the height of the
    // title-bar area that remains above the content (0 when frameless).
    Q_INVOKABLE static double hideButtons(QWindow *window);
    // Starts a move of the window by the window manager; false when the
    // platform has no such move.
    Q_INVOKABLE static bool startMove(QWindow *window);

    Q_INVOKABLE static double titleBarHeight(double frameHeight, double contentHeight);
    // A window with top margin `margin` pads its content by this much, so the
    // content keeps `margin` from the window's top edge.
    Q_INVOKABLE static double topPadding(double margin, double titleBar);
};
