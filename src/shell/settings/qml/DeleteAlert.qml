// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The question before history is deleted, drawn over the window it belongs
// to. Escape cancels; nothing behind it takes clicks or keys while it shows:
// the keyboard focus moves to Cancel and Tab goes round its two buttons.
FocusScope {
    id: alert

    property string title
    property string message
    signal deleteClicked()
    signal cancelClicked()

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    Accessible.description: message

    onVisibleChanged: {
        if (visible)
            cancelButton.forceActiveFocus(Qt.PopupFocusReason);
    }
    // Keys the focused button leaves come here and stop here.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            cancelButton.forceActiveFocus(Qt.TabFocusReason);
        event.accepted = true;
    }
    Keys.onReleased: event => event.accepted = true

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
        line: Metrics.cardLine
        shadow: 6
        insetLeft: 20
        insetRight: 20
        insetTop: 20
        insetBottom: 20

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
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "alertMessage"
                text: alert.message
                textFormat: Text.PlainText
                font: Fonts.textFont(14, Font.Normal)
                color: Colors.softInk
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                spacing: 10
                Layout.topMargin: 12
                Layout.fillWidth: true

                Item { Layout.fillWidth: true }
                InkButton {
                    id: cancelButton
                    objectName: "alertCancel"
                    // A focused control takes Tab itself: round the two only.
                    KeyNavigation.tab: deleteButton
                    KeyNavigation.backtab: deleteButton
                    title: qsTr("Cancel")
                    onClicked: alert.cancelClicked()
                }
                // Destructive: drawn in the warning colour.
                InkButton {
                    id: deleteButton
                    objectName: "alertDelete"
                    KeyNavigation.tab: cancelButton
                    KeyNavigation.backtab: cancelButton
                    title: qsTr("Delete")
                    fill: Colors.orange
                    onClicked: alert.deleteClicked()
                }
            }
        }
    }
}
