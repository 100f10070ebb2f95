// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// Tilted about its centre; the tilt leaves its layout size alone.
Card {
    id: sticker

    fill: Colors.orange
    radius: 8
    line: 2
    rotation: -4

    contentItem: Text {
        text: qsTr("BUSTED")
        textFormat: Text.PlainText
        font: Fonts.displayFont(12)
        color: Colors.ink
        leftPadding: 8
        rightPadding: 8
        topPadding: 2
        bottomPadding: 2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    AccessibleText {
        text: sticker.contentItem.text
    }
}
