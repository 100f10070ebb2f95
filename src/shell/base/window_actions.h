// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What a window's content may ask of the app around it. The app's window
// controller carries these out; a view model holds a reference and tests
// pass a recording double.
class WindowActions
{
public:
    virtual ~WindowActions() = default;

    // Opens the window with that id ("timeline", "away", "settings",
    // "welcome"), or brings it forward when it is open; activates the app.
    virtual void openWindow(const QString &id) = 0;
    // Closes the window with that id when it is open.
    virtual void closeWindow(const QString &id) = 0;
    // Ends the app as its Quit does: the monitor stops first.
    virtual void quit() = 0;
};
