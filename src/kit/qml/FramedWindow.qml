// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// One of the app's windows: no title bar or buttons of the window system's
// own, dragged by its background, the ink frame drawn inside its edge. Its
// content steps below the title-bar area that is left (titleBar).
Window {
    // Reported once the window's own buttons are hidden.
    readonly property alias titleBar: chrome.titleBar

    color: Colors.lavender
    visible: false

    HiddenWindowButtons {
        id: chrome
    }

    CardBorder {}
}
