// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// A server's name, cut in the middle when long, and what it moved.
RowLayout {
    id: server

    property string name
    property string amount

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: name + ", " + amount

    Text {
        Layout.fillWidth: true
        text: server.name
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideMiddle
        font: Fonts.textFont(14, Font.Normal)
        color: Colors.ink
        Accessible.ignored: true
    }
    Text {
        text: server.amount
        textFormat: Text.PlainText
        font: Fonts.textFont(14, Font.Normal)
        color: Colors.muted
        Accessible.ignored: true
    }
}
