// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// How many other apps kept quiet meanwhile, on a tilted lime card.
Card {
    id: footer

    property string text

    fill: Colors.lime
    radius: 16
    line: Metrics.cardLine
    shadow: 0
    rotation: -1

    contentItem: Item {
        implicitWidth: row.implicitWidth + 2 * 14
        implicitHeight: row.implicitHeight + 2 * 12
        RowLayout {
            id: row
            x: 14
            y: 12
            width: parent.width - 2 * 14
            spacing: 12
            SymbolIcon {
                name: "checkmark"
                size: 24
            }
            Text {
                Layout.fillWidth: true
                text: footer.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.textFont(14, Font.Medium)
                color: Colors.ink
            }
        }
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
