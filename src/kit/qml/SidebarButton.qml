// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit

// One entry of a sidebar list: an app's icon or a symbol, a title and a
// count, on a lime card while selected.
T.AbstractButton {
    id: button

    property string title
    // The app whose icon leads the entry; none when empty.
    property string bundleID
    // The symbol that leads the entry; none when empty.
    property string symbol
    property int count: 0
    // Whether the count stands for loaded rows; until then none is shown.
    property bool counted: true
    property bool selected: false
    // The count as an orange badge while above zero.
    property bool badge: false
    // The title's point size, and the weight of the texts while not selected.
    property int titleSize: 16
    property int weight: Font.Medium
    // The count in the muted ink while not selected.
    property bool mutedCount: false
    // What a press does, for a screen reader.
    property string hint

    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(44, implicitContentHeight)

    Accessible.role: Accessible.Button
    Accessible.name: counted ? title + ", " + count : title
    Accessible.selected: selected
    Accessible.description: hint

    // The keyboard's focus, inside the button: clear of the selected card
    // around it and of the buttons next to it.
    FocusRing {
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
            visible: button.bundleID !== ""
            bundleID: button.bundleID
            size: 20
        }
        Item {
            visible: button.symbol !== ""
            Layout.preferredWidth: 18
            Layout.preferredHeight: 16
            SymbolIcon {
                anchors.centerIn: parent
                name: button.symbol
                size: 16
            }
        }
        Text {
            text: button.title
            textFormat: Text.PlainText
            font: Fonts.textFont(button.titleSize, button.selected ? Font.Bold : button.weight)
            color: Colors.ink
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Card {
            visible: button.counted && button.badge && button.count > 0
            fill: Colors.orange
            radius: 8
            line: 2
            contentItem: Text {
                text: button.count
                font: Fonts.textFont(12, Font.Bold)
                color: Colors.ink
                leftPadding: 7
                rightPadding: 7
                topPadding: 1
                bottomPadding: 1
            }
        }
        Text {
            visible: button.counted && !(button.badge && button.count > 0)
            text: button.count
            font: Fonts.textFont(13, button.selected ? Font.Bold : button.weight)
            color: button.mutedCount && !button.selected ? Colors.muted : Colors.ink
        }
    }
}
