// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The large logo.
Card {
    id: mark

    fill: Colors.lime
    radius: 28
    line: Metrics.cardLine
    shadow: 6
    Accessible.ignored: true

    contentItem: Item {
        implicitWidth: 106
        implicitHeight: 106
        LogoDrawing {
            hero: true
            width: 96
            height: 76
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            clipRadius: mark.radius
            clipRect: Qt.rect(-x - mark.line, -y - mark.line, mark.width, mark.height)
        }
    }
}
