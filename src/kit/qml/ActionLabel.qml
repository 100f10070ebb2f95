// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The label of a large button; it takes the full width offered. The caller's
// button supplies the action; the whole rectangle is its hit area.
Card {
    id: label

    property string title
    property bool primary: false
    property real size: 16
    // Overall minimum height, border included.
    property real minimumHeight: 54

    fill: primary ? Colors.violet : Colors.paper
    line: 3
    Layout.fillWidth: true

    contentItem: Item {
        implicitWidth: titleText.implicitWidth
        implicitHeight: Math.max(titleText.implicitHeight, label.minimumHeight - 2 * label.line)
        Text {
            id: titleText
            anchors.fill: parent
            text: label.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font: label.primary ? Fonts.displayFont(label.size) : Fonts.textFont(label.size, Font.Bold)
            color: label.primary ? Colors.paper : Colors.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    // The button it labels carries its name.
    Accessible.ignored: true
}
