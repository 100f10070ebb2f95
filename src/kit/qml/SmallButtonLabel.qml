// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The label of a small button; the caller's button supplies the action.
Card {
    id: label

    property string title
    property bool primary: false

    fill: primary ? Colors.violet : Colors.paper
    radius: 12
    line: 3

    contentItem: Item {
        implicitWidth: titleText.implicitWidth
        implicitHeight: Math.max(titleText.implicitHeight, 32)
        Text {
            id: titleText
            anchors.fill: parent
            text: label.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: label.primary ? Fonts.displayFont(13) : Fonts.textFont(13, Font.Bold)
            color: label.primary ? Colors.paper : Colors.ink
            leftPadding: 12
            rightPadding: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    // The button it labels carries its name.
    Accessible.ignored: true
}
