// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// A symbol on a lavender tile.
Card {
    id: badge

    property string systemName

    fill: Colors.lavender
    radius: 10
    line: 2
    Accessible.ignored: true

    contentItem: Item {
        implicitWidth: 36
        implicitHeight: 36
        SymbolIcon {
            anchors.centerIn: parent
            name: badge.systemName
            size: 20
        }
    }
}
