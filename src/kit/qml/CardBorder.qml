// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The ink frame over a whole window, drawn inside its edge.
Rectangle {
    anchors.fill: parent
    z: 1000
    radius: Metrics.frameRadius
    color: "transparent"
    border.width: Metrics.frameLine
    border.color: Colors.ink
}
