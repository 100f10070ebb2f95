// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.TimelineWindow

// One row of the Timeline list: the time, the app, its detail and its tags.
T.AbstractButton {
    id: row
    objectName: "eventRow"

    property string time
    property string bundleID
    property string name
    property string detail
    // A short name keeps its full width; a long one gives way to the detail.
    property bool nameFirst: true
    property var sensors: []
    property bool flagged: false
    property bool selected: false

    leftPadding: 14
    rightPadding: 14
    implicitHeight: Math.max(52, implicitContentHeight + 2 * 6)

    // One element for a reader: what the row shows, its tags included.
    function spokenName() {
        const parts = [time, name, detail];
        for (let i = 0; i < sensors.length; ++i)
            parts.push(Kit.sensorTagTitle(sensors[i]));
        if (flagged)
            parts.push(qsTr("BUSTED"));
        return parts.join(", ");
    }

    Accessible.role: Accessible.Button
    Accessible.name: spokenName()
    Accessible.selected: selected
    Accessible.description: selected ? qsTr("Hides this event's details") : qsTr("Shows this event's details")

    background: Card {
        fill: row.selected ? Colors.lime : Colors.paper
        radius: 14
        line: Metrics.cardLine
        shadow: row.selected || row.flagged ? 4 : 0
    }

    contentItem: RowLayout {
        spacing: 14
        Text {
            text: row.time
            textFormat: Text.PlainText
            font: Fonts.textFont(13, Font.Bold)
            color: Colors.muted
            Layout.preferredWidth: 64
            Layout.minimumWidth: 64
            Layout.maximumWidth: 64
            // An Arabic time alone would otherwise take the right edge of its column.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
        AppIcon {
            bundleID: row.bundleID
            size: 32
        }
        Item {
            id: nameLine
            objectName: "nameLine"
            Layout.fillWidth: true
            implicitHeight: Math.max(nameText.implicitHeight, detailText.implicitHeight)
            clip: true

            Text {
                id: nameText
                objectName: "nameText"
                anchors.verticalCenter: parent.verticalCenter
                width: TimelineLayout.nameWidth(nameLine.width, implicitWidth, detailText.implicitWidth, row.nameFirst)
                text: row.name
                textFormat: Text.PlainText
                font: Fonts.textFont(15, Font.Bold)
                color: Colors.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: detailText
                objectName: "detailText"
                anchors.verticalCenter: parent.verticalCenter
                // An elided name ends short of the width it was given: the
                // detail follows what is drawn, not the space left for it.
                x: Math.min(nameText.width, nameText.contentWidth)
                width: Math.max(0, nameLine.width - x)
                text: " · " + row.detail
                textFormat: Text.PlainText
                font: Fonts.textFont(15, Font.Normal)
                color: Colors.muted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            spacing: 14
            Repeater {
                model: row.sensors
                SensorTag {
                    required property string modelData
                    anchors.verticalCenter: parent.verticalCenter
                    sensor: modelData
                    vertical: 2
                    horizontal: 7
                    Accessible.ignored: true
                }
            }
            // Made only for the few rows that carry it: a screenful of rows
            // is made again whenever the list starts over.
            Loader {
                active: row.flagged
                visible: row.flagged
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: BustedSticker {
                    Accessible.ignored: true
                }
            }
        }
    }
}
