// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The face of a button: its title in a bordered card. A small face is as wide
// as its title; a wide one takes the full width offered and elides its title.
// The button it shows supplies the action and carries the name.
Card {
    id: face

    property string title
    property bool primary: false
    property bool wide: false
    property real size: wide ? 16 : 13
    // Overall minimum height, border included.
    property real minimumHeight: wide ? 54 : 38
    // Between the border and the title, on each side.
    property real sidePadding: wide ? 0 : 12
    // The title set on whole pixels in the middle of the face, not laid out
    // in its padded width.
    property bool centred: false

    fill: primary ? Colors.violet : Colors.paper
    radius: 12
    line: Metrics.cardLine
    Layout.fillWidth: wide

    contentItem: Item {
        implicitWidth: titleText.implicitWidth + (face.centred ? 2 * face.sidePadding : 0)
        implicitHeight: Math.max(titleText.implicitHeight, face.minimumHeight - 2 * face.line)
        Text {
            id: titleText
            anchors.fill: face.centred ? undefined : parent
            anchors.centerIn: face.centred ? parent : undefined
            text: face.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: face.wide ? Text.ElideRight : Text.ElideNone
            font: face.primary ? Fonts.displayFont(face.size) : Fonts.textFont(face.size, Font.Bold)
            color: face.primary ? Colors.paper : Colors.ink
            leftPadding: face.centred ? 0 : face.sidePadding
            rightPadding: face.centred ? 0 : face.sidePadding
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Accessible.ignored: true
}
