// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// Placed in the background of a window's root item: takes the window's own
// title bar and buttons away, lets the user drag the window by its background
// and reports the height of the title-bar area left above the content.
Item {
    id: chrome

    // The windows subtract this from their top margin (WindowChrome.topPadding).
    property real titleBar: 0

    anchors.fill: parent
    z: -1000

    function hideButtons() {
        const window = chrome.Window.window;
        if (!window)
            return;
        const height = WindowChrome.hideButtons(window);
        // Reported after the current update, never during it.
        Qt.callLater(() => chrome.titleBar = height);
    }

    Window.onWindowChanged: hideButtons()
    Component.onCompleted: hideButtons()
    // A reopened window repeats the hiding and the report.
    Connections {
        target: chrome.Window.window
        function onVisibleChanged() {
            if (chrome.Window.window && chrome.Window.window.visible)
                chrome.hideButtons();
        }
    }

    DragHandler {
        target: null
        onActiveChanged: {
            if (active)
                WindowChrome.startMove(chrome.Window.window);
        }
    }
}
