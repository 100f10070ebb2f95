// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// A window without content, for the window controller's tests: the app's
// chrome, the title and the size of the window it stands in for.
Window {
    id: window

    title: ""
    width: 560
    height: 400
    color: Colors.lavender
    visible: false

    HiddenWindowButtons {
        id: chrome
    }

    Column {
        x: 32
        y: WindowChrome.topPadding(31, chrome.titleBar)
        spacing: 12

        AppMark {}
        Text {
            text: window.title
            textFormat: Text.PlainText
            font: Fonts.displayFont(26)
            color: Colors.ink
        }
    }

    CloseButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        onClicked: window.close()
    }

    CardBorder {}
}
