// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

Card {
    id: tag

    property string title

    fill: Colors.lime
    radius: 8
    line: 2

    contentItem: Text {
        text: tag.title
        textFormat: Text.PlainText
        font: Fonts.textFont(13, Font.Bold)
        color: Colors.ink
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
    }
    AccessibleText {
        text: tag.title
    }
}
