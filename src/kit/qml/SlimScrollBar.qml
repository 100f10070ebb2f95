// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// A 9-wide vertical scroll bar with no track and a slim muted knob that shows
// while the content moves or the pointer is over the bar, and fades a second
// after. `overlay` false is the legacy style: the knob always shows.
T.ScrollBar {
    id: bar

    property alias overlay: fade.overlay
    readonly property alias shown: fade.shown

    orientation: Qt.Vertical
    policy: T.ScrollBar.AlwaysOn
    hoverEnabled: true
    minimumSize: 0.05
    implicitWidth: 9
    padding: 0
    visible: size < 1

    SlimScrollerState {
        id: fade
        position: bar.position
        hovered: bar.hovered
    }

    contentItem: Item {
        implicitWidth: 9
        Rectangle {
            objectName: "slimKnob"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 2
            anchors.bottomMargin: 2
            width: 5
            radius: 2.5
            color: Colors.muted
            opacity: fade.knobAlpha
            visible: height > 0 && fade.shown > 0
        }
    }
}
