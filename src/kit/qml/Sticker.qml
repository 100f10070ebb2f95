// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// A tilted lime title card; the tilt leaves its layout size alone.
Card {
    id: sticker

    property string title
    property string subtitle

    fill: Colors.lime
    radius: 16
    line: Metrics.cardLine
    Layout.fillWidth: true
    shadow: 5
    rotation: -1

    contentItem: Item {
        implicitWidth: texts.implicitWidth + 2 * 16
        implicitHeight: texts.implicitHeight + 2 * 14
        Column {
            id: texts
            x: 16
            y: 14
            width: parent.width - 2 * 16
            spacing: 4
            Text {
                width: parent.width
                text: sticker.title
                textFormat: Text.PlainText
                Accessible.ignored: true
                font: Fonts.displayFont(22)
                color: Colors.ink
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: sticker.subtitle
                textFormat: Text.PlainText
                Accessible.ignored: true
                font: Fonts.textFont(14, Font.Normal)
                color: Colors.ink
                wrapMode: Text.Wrap
            }
        }
    }
    AccessibleText {
        text: sticker.title + ", " + sticker.subtitle
    }
}
