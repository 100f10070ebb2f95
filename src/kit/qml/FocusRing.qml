// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The ring the kit draws around the control that has the keyboard's focus:
// violet, `gap` clear of the edge of its parent (inside it when negative),
// rounded to follow the parent's own `cornerRadius`.
Rectangle {
    property real cornerRadius: 0
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    z: 2
    radius: Math.max(0, cornerRadius + gap + border.width)
    color: "transparent"
    border.width: 3
    border.color: Colors.violet
    Accessible.ignored: true
}
