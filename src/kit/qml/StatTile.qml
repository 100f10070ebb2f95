// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

Card {
    id: tile

    property string value
    property string caption
    property real size: 28
    property real gap: 2

    radius: 14
    line: Metrics.cardLine
    Layout.fillWidth: true
    fill: Colors.paper

    contentItem: Item {
        implicitWidth: Math.max(valueText.implicitWidth, captionText.implicitWidth) + 2 * 12
        implicitHeight: texts.implicitHeight + 2 * 10
        Column {
            id: texts
            x: 12
            y: 10
            width: parent.width - 2 * 12
            spacing: tile.gap
            // A tile narrower than its texts keeps them inside its border:
            // set smaller first, then cut.
            Text {
                id: valueText
                objectName: "statTileValue"
                width: parent.width
                text: tile.value
                textFormat: Text.PlainText
                Accessible.ignored: true
                font: Fonts.displayFont(tile.size)
                color: Colors.ink
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.min(font.pixelSize, Math.round(tile.size * 0.7))
                elide: Text.ElideRight
            }
            Text {
                id: captionText
                objectName: "statTileCaption"
                width: parent.width
                text: tile.caption
                textFormat: Text.PlainText
                Accessible.ignored: true
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.ink
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 11
                elide: Text.ElideRight
            }
        }
    }
    AccessibleText {
        text: tile.value + " " + tile.caption
    }
}
