// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// Closes whatever its caller says in onClicked; Escape in its window does the same.
T.AbstractButton {
    id: button

    padding: 0
    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Close")

    // Called by the accessibility bus for its Press action.
    function accessiblePressAction() {
        if (enabled)
            clicked();
    }

    Shortcut {
        sequence: "Escape"
        enabled: button.enabled && button.visible
        onActivated: button.clicked()
    }

    contentItem: Card {
        id: card
        fill: Colors.paper
        radius: 12
        line: Metrics.cardLine
        contentItem: Item {
            implicitWidth: 38
            implicitHeight: 38
            SymbolIcon {
                anchors.centerIn: parent
                name: "xmark"
                size: 13
            }
        }
    }
}
