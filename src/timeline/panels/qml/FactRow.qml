// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// A label on the left and its value on the right, on one baseline.
RowLayout {
    id: fact

    property string label
    property string value

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    Text {
        id: labelText
        Layout.alignment: Qt.AlignBaseline
        text: fact.label
        textFormat: Text.PlainText
        font: Fonts.textFont(14, Font.Normal)
        color: Colors.muted
        Accessible.ignored: true
    }
    // Takes what the label leaves, so a long value wraps under itself.
    Text {
        Layout.alignment: Qt.AlignBaseline
        Layout.fillWidth: true
        text: fact.value
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignRight
        font: Fonts.textFont(14, Font.Bold)
        color: Colors.ink
        Accessible.ignored: true
    }
}
