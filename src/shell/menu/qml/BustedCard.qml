// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit

// The flagged uses of the user's absence that wait for an answer; opens the
// "While you were away" window.
T.AbstractButton {
    id: card

    property bool overnight: false
    property string title
    property string subtitle

    padding: 0
    implicitWidth: look.implicitWidth
    implicitHeight: look.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + subtitle
    Accessible.description: "Opens While you were away"

    contentItem: Card {
        id: look
        fill: Colors.orange
        radius: 16
        line: Metrics.cardLine
        shadow: 5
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
                    objectName: "bustedSymbol"
                    name: card.overnight ? "moon" : "flag"
                    size: 26
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: card.title
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(16)
                        color: Colors.ink
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.subtitle
                        textFormat: Text.PlainText
                        font: Fonts.textFont(13, Font.Normal)
                        color: Colors.ink
                        wrapMode: Text.Wrap
                    }
                }
                SymbolIcon {
                    name: "chevron.right"
                    size: 18
                }
            }
        }
    }
}
