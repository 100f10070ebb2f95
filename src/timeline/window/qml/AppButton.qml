// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit

// One app of the sidebar's app list.
T.AbstractButton {
    id: button

    property string bundleID
    property string name
    property int count: 0
    property bool selected: false

    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(44, implicitContentHeight)

    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + count
    Accessible.selected: selected
    Accessible.description: selected ? qsTr("Shows every app again") : qsTr("Shows only this app")


    // The keyboard's focus, inside the button: clear of the selected card
    // around it and of the buttons next to it.
    FocusRing {
        objectName: "appFocusRing"
        visible: button.visualFocus
        cornerRadius: 9
        gap: -5
    }

    background: Item {
        Card {
            visible: button.selected
            x: -3
            y: -3
            width: parent.width + 6
            height: parent.height + 6
            fill: Colors.lime
            radius: 12
            line: Metrics.cardLine
        }
    }

    contentItem: RowLayout {
        spacing: 10
        AppIcon {
            bundleID: button.bundleID
            size: 20
        }
        Text {
            text: button.name
            textFormat: Text.PlainText
            font: Fonts.textFont(14, button.selected ? Font.Bold : Font.Normal)
            color: Colors.ink
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Text {
            text: button.count
            font: Fonts.textFont(13, button.selected ? Font.Bold : Font.Normal)
            color: button.selected ? Colors.ink : Colors.muted
        }
    }
}
