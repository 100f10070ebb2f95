// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The small logo.
Card {
    id: mark

    fill: Colors.lime
    radius: 10
    line: 2
    Accessible.ignored: true

    contentItem: Item {
        implicitWidth: 36
        implicitHeight: 36
        LogoDrawing {
            width: 30
            height: 24
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            clipRadius: mark.radius
            clipRect: Qt.rect(-x - mark.line, -y - mark.line, mark.width, mark.height)
        }
    }
}
