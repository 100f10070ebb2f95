// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// "MIC", "CAM" or "NET" for a sensor's raw string.
Card {
    id: tag

    property string sensor
    property real vertical: 0
    property real horizontal: 0

    fill: Kit.sensorTagFill(sensor)
    radius: 8
    line: 2

    contentItem: Text {
        text: Kit.sensorTagTitle(tag.sensor)
        textFormat: Text.PlainText
        font: Fonts.textFont(12, Font.Bold)
        color: Kit.sensorTagInk(tag.sensor)
        leftPadding: tag.horizontal
        rightPadding: tag.horizontal
        topPadding: tag.vertical
        bottomPadding: tag.vertical
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    AccessibleText {
        text: tag.contentItem.text
    }
}
