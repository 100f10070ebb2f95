// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// One stamp of the event panel: its marker, its label, time and note, and
// the connector down to the next stamp's marker.
Item {
    id: stamp

    property string label
    property string time
    property string note
    // "first", "live" or "plain".
    property string marker
    property bool last: false

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: [label, time, note].filter(t => t.length > 0).join(", ")

    Rectangle {
        objectName: "stampConnector"
        visible: !stamp.last
        z: -1
        x: 5.5
        y: 18
        width: 3
        // Down past this row and the spacing to the next row's marker.
        height: stamp.height - 18 + 16
        color: Colors.ink
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: 12

        Rectangle {
            objectName: "stampMarker"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            implicitWidth: 14
            implicitHeight: 14
            radius: 7
            border.width: 3
            border.color: Colors.ink
            color: stamp.marker === "first" ? Colors.ink : stamp.marker === "live" ? Colors.lime : Colors.paper
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 2
            // Beside the marker, also when the locale writes times and days
            // right to left.
            Text {
                text: Kit.sectionTitle(stamp.label)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                font: Fonts.tracked(Fonts.textFont(12, Font.Bold), 1.2)
                color: Colors.muted
                Accessible.ignored: true
            }
            Text {
                objectName: "stampTime"
                Layout.fillWidth: true
                text: stamp.time
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                font: Fonts.displayFont(18)
                color: Colors.ink
                Accessible.ignored: true
            }
            Text {
                objectName: "stampNote"
                Layout.fillWidth: true
                visible: stamp.note.length > 0
                text: stamp.note
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.muted
                Accessible.ignored: true
            }
        }
    }
}
