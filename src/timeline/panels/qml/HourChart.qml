// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// 24 bars for the hours of the day over an ink baseline, with four hour labels.
ColumnLayout {
    id: chart

    property var bars
    property var axisLabels: []
    property string value

    spacing: 4
    Accessible.role: Accessible.Chart
    Accessible.name: qsTr("Events by hour")
    Accessible.description: value

    Item {
        Layout.fillWidth: true
        implicitHeight: 52
        // Placed by hour rather than by a Row, which would close the gaps of empty hours.
        Item {
            id: barRow
            anchors.bottom: parent.bottom
            width: parent.width
            height: 52
            readonly property real spacing: 2
            readonly property real barWidth: (width - 23 * spacing) / 24
            Repeater {
                model: chart.bars
                Item {
                    id: bar
                    required property int index
                    required property real barHeight
                    required property bool flagged
                    objectName: "hourBar"
                    x: index * (barRow.barWidth + barRow.spacing)
                    y: barRow.height - height
                    width: barRow.barWidth
                    height: barHeight
                    opacity: barHeight > 0 ? 1 : 0
                    Accessible.ignored: true
                    // The outline: rounded at the top, square at the bottom.
                    Rectangle {
                        anchors.fill: parent
                        radius: 3
                        color: Colors.ink
                    }
                    Rectangle {
                        width: parent.width
                        height: Math.min(parent.height, 3)
                        anchors.bottom: parent.bottom
                        color: Colors.ink
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: 1
                        color: bar.flagged ? Colors.orange : Colors.violet
                    }
                    Rectangle {
                        x: 2
                        width: Math.max(0, parent.width - 4)
                        height: Math.min(Math.max(0, parent.height - 4), 2)
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 2
                        color: bar.flagged ? Colors.orange : Colors.violet
                    }
                }
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: -4
        implicitHeight: 3
        color: Colors.ink
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: chart.axisLabels
            Text {
                required property string modelData
                objectName: "hourLabel"
                text: modelData
                textFormat: Text.PlainText
                font: Fonts.textFont(12, Font.Normal)
                color: Colors.muted
                // Each label begins at its quarter's first bar, also when
                // the locale writes the hour right to left.
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Accessible.ignored: true
            }
        }
    }
}
