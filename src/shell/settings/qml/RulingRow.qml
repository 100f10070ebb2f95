// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// One of the user's rulings with its Forget button.
Card {
    id: row

    property string bundleID
    property string name
    property string sensor
    property string text
    property string forgetLabel
    property string forgetHint
    signal forget()

    fill: Colors.paper
    radius: 14
    line: Metrics.cardLine
    insetLeft: 14
    insetRight: 14
    insetTop: 10
    insetBottom: 10
    innerMinimumHeight: 64

    contentItem: RowLayout {
        spacing: 12

        AppIcon {
            bundleID: row.bundleID
            size: 36
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: row.name + ", " + row.text

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Text {
                    objectName: "rulingName"
                    text: row.name
                    textFormat: Text.PlainText
                    font: Fonts.textFont(16, Font.Bold)
                    color: Colors.ink
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    // Its whole width, shrinking (and eliding) only when
                    // the row has no room for it and the tag. A layout
                    // never shrinks an item that does not fill: one that
                    // did not would push the tag and Forget out of the card.
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    Accessible.ignored: true
                }
                SensorTag {
                    sensor: row.sensor
                    vertical: 2
                    horizontal: 7
                    Accessible.ignored: true
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                text: row.text
                textFormat: Text.PlainText
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.softInk
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }

        InkButton {
            objectName: "forgetButton"
            Layout.alignment: Qt.AlignVCenter
            title: qsTr("Forget")
            hint: row.forgetHint
            Accessible.name: row.forgetLabel
            onClicked: row.forget()
        }
    }
}
