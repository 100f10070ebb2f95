// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// A window built the way the app's windows are: chrome in the background, a
// top margin of 31 corrected by the reported title bar, a close button.
Window {
    id: window

    property int closes: 0
    readonly property real titleBar: chrome.titleBar
    readonly property real contentTop: content.y

    width: 240
    height: 160
    color: Colors.lavender

    HiddenWindowButtons {
        id: chrome
        objectName: "chrome"
        // Not a height: shows whether the report arrived.
        titleBar: -1
    }

    Column {
        id: content
        y: WindowChrome.topPadding(31, Math.max(0, chrome.titleBar))
        CloseButton { onClicked: window.closes += 1 }
    }

    CardBorder {}
}
