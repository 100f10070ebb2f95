// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The header's search box; the window filters as the text changes.
Card {
    id: field

    property alias text: input.text
    signal edited(string text)

    fill: Colors.paper
    radius: 12
    line: Metrics.cardLine
    implicitWidth: 164
    implicitHeight: 32

    FocusRing {
        objectName: "searchFocusRing"
        visible: input.visualFocus
        cornerRadius: field.radius
    }

    contentItem: Item {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12 - field.line
            anchors.rightMargin: 12 - field.line
            spacing: 8
            SymbolIcon {
                name: "magnifyingglass"
                size: 12
            }
            TextInput {
                id: input
                objectName: "searchInput"
                Layout.fillWidth: true
                clip: true
                font: Fonts.textFont(14, Font.Medium)
                color: Colors.ink
                selectByMouse: true
                activeFocusOnTab: true
                readonly property bool visualFocus: KeyboardFocus.active
                verticalAlignment: TextInput.AlignVCenter
                onTextEdited: field.edited(text)
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Search apps")
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: input.text.length === 0
                    text: qsTr("Search apps")
                    font: input.font
                    color: Colors.muted
                    Accessible.ignored: true
                }
            }
        }
    }
}
