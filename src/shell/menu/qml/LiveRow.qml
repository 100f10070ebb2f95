// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// One app that uses the mic or the camera now, with how long it has been at it.
Card {
    id: row

    required property string bundleID
    required property string name
    required property string durationText
    required property var sensors

    fill: Colors.paper
    radius: 14
    line: Metrics.cardLine
    shadow: 0

    contentItem: Item {
        implicitWidth: content.implicitWidth + 2 * 12
        implicitHeight: content.implicitHeight + 2 * 10
        RowLayout {
            id: content
            x: 12
            y: 10
            width: parent.width - 2 * 12
            spacing: 12

            AppIcon {
                bundleID: row.bundleID
                size: 40
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    objectName: "liveName"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: row.name
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.textFont(16, Font.Bold)
                    color: Colors.ink
                }
                Text {
                    objectName: "durationLine"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: row.durationText
                    textFormat: Text.PlainText
                    // The unattributed app's line is long: it wraps rather than losing its count.
                    wrapMode: Text.Wrap
                    font: Fonts.textFont(13, Font.Normal)
                    color: Colors.softInk
                }
            }
            Row {
                spacing: 6
                Repeater {
                    model: row.sensors
                    delegate: SensorTag {
                        required property string modelData
                        sensor: modelData
                        vertical: 3
                        horizontal: 7
                    }
                }
            }
        }
    }
}
