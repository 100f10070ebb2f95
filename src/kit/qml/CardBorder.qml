// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The ink frame over a whole window, drawn inside its edge.
Rectangle {
    anchors.fill: parent
    z: 1000
    radius: 10
    color: "transparent"
    border.width: 3
    border.color: Colors.ink
}
