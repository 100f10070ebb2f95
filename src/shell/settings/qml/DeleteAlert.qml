// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit

// The question before history is deleted, drawn over the window it belongs
// to. Escape cancels; nothing behind it takes clicks while it shows.
Item {
    id: alert

    property string title
    property string message
    signal deleteClicked()
    signal cancelClicked()

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        color: Colors.ink
        opacity: 0.35
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }
    Shortcut {
        sequence: "Escape"
        enabled: alert.visible
        onActivated: alert.cancelClicked()
    }

    Card {
        objectName: "alertCard"
        anchors.centerIn: parent
        width: 380
        fill: Colors.paper
        radius: 16
        line: 3
        shadow: 6
        padding: 20

        contentItem: ColumnLayout {
            spacing: 8

            Text {
                objectName: "alertTitle"
                text: alert.title
                textFormat: Text.PlainText
                font: Fonts.displayFont(20)
                color: Colors.ink
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "alertMessage"
                text: alert.message
                textFormat: Text.PlainText
                font: Fonts.textFont(14, Font.Normal)
                color: Colors.softInk
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 10
                Layout.topMargin: 12
                Layout.fillWidth: true

                Item { Layout.fillWidth: true }
                T.AbstractButton {
                    objectName: "alertCancel"
                    padding: 0
                    implicitWidth: cancelLabel.implicitWidth
                    implicitHeight: cancelLabel.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Cancel")
                    contentItem: SmallButtonLabel {
                        id: cancelLabel
                        title: qsTr("Cancel")
                    }
                    onClicked: alert.cancelClicked()
                }
                // Destructive: drawn in the warning colour.
                T.AbstractButton {
                    objectName: "alertDelete"
                    padding: 0
                    implicitWidth: deleteLabel.implicitWidth
                    implicitHeight: deleteLabel.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Delete")
                    contentItem: SmallButtonLabel {
                        id: deleteLabel
                        title: qsTr("Delete")
                        fill: Colors.orange
                    }
                    onClicked: alert.deleteClicked()
                }
            }
        }
    }
}
