// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// The header's gear: a menu with "Settings…" and "Quit Kivimo".
T.AbstractButton {
    id: gear

    signal settingsChosen
    signal quitChosen

    padding: 0
    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Settings"

    onClicked: menu.open()

    // A popover that hides takes its menu with it: it never comes back with
    // the menu open and the keyboard inside it.
    readonly property bool shown: Window.visibility !== Window.Hidden
    onShownChanged: {
        if (!shown)
            menu.close();
    }

    // A screen reader runs an item's first action. Qt Quick lists "SetFocus"
    // before "Press" for an item that takes the focus, so the reader's press
    // would only highlight it: the items take the focus from the menu's own
    // arrow keys alone (step() below), and "Press" is their one action.
    component MenuEntry: T.MenuItem {
        id: entry
        focusPolicy: Qt.NoFocus
        Accessible.focusable: false
        implicitWidth: label.implicitWidth + 2 * 14
        implicitHeight: label.implicitHeight + 2 * 8
        contentItem: Text {
            id: label
            text: entry.text
            textFormat: Text.PlainText
            font: Fonts.textFont(14, Font.Medium)
            color: entry.highlighted ? Colors.paper : Colors.ink
            leftPadding: 14
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: entry.highlighted ? Colors.violet : "transparent"
        }
    }

    contentItem: Card {
        id: card
        fill: Colors.paper
        radius: 12
        line: 2
        shadow: 0
        contentItem: Item {
            implicitWidth: 40 - 2 * 2
            implicitHeight: 40 - 2 * 2
            SymbolIcon {
                anchors.centerIn: parent
                name: "gearshape"
                size: 20
            }
        }
    }

    T.Menu {
        id: menu
        objectName: "gearMenuPopup"
        x: gear.width - width
        y: gear.height + 6
        padding: 5
        implicitWidth: 190
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

        // Up and Down move to the item before or after, passing the divider;
        // Return on the item runs it.
        function step(by) {
            for (let i = currentIndex + by; i >= 0 && i < count; i += by) {
                const entry = itemAt(i);
                if (entry instanceof T.MenuItem && entry.enabled) {
                    currentIndex = i;
                    return;
                }
            }
        }

        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: false
            currentIndex: menu.currentIndex
            focus: true
            Keys.onUpPressed: menu.step(-1)
            Keys.onDownPressed: menu.step(1)
        }
        background: Card {
            fill: Colors.paper
            radius: 12
            line: Metrics.cardLine
            shadow: 4
        }

        MenuEntry {
            text: "Settings…"
            onTriggered: gear.settingsChosen()
        }
        T.MenuSeparator {
            implicitHeight: 9
            contentItem: Rectangle {
                implicitHeight: 2
                color: Colors.ink
            }
            topPadding: 4
            bottomPadding: 3
            leftPadding: 6
            rightPadding: 6
        }
        MenuEntry {
            text: "Quit Kivimo"
            onTriggered: gear.quitChosen()
        }
    }
}
