// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// The kit's on/off switch. `checked` is the on value and `text` the toggle's
// label, which is not drawn but names the switch for accessibility. The knob
// springs to its end; disabled, the switch keeps its position at 0.35 opacity.
T.AbstractButton {
    id: control

    readonly property real springResponse: 0.15
    readonly property real springDamping: 0.85
    // 0 with the knob at the leading end (off), 1 at the trailing end (on).
    property real knobPosition: checked ? 1 : 0
    property real springFrom: knobPosition
    property real springTo: knobPosition
    property real springSeconds: 0
    property bool ready: false

    checkable: true
    padding: 0
    implicitWidth: track.implicitWidth
    implicitHeight: 44

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    Component.onCompleted: {
        knobPosition = checked ? 1 : 0;
        ready = true;
    }
    onCheckedChanged: {
        if (!ready)
            return;
        springFrom = knobPosition;
        springTo = checked ? 1 : 0;
        spring.restart();
    }
    onSpringSecondsChanged: {
        if (spring.running)
            knobPosition = springFrom + (springTo - springFrom)
                * SpringCurve.progress(springSeconds, springResponse, springDamping);
    }

    NumberAnimation {
        id: spring
        target: control
        property: "springSeconds"
        from: 0
        to: SpringCurve.settleSeconds(control.springResponse, control.springDamping)
        duration: to * 1000
        onStopped: control.knobPosition = control.springTo
    }

    contentItem: Item {
        Card {
            id: track
            objectName: "inkSwitchTrack"
            anchors.verticalCenter: parent.verticalCenter
            fill: control.checked ? Colors.lime : Colors.paper
            radius: 16
            line: 3
            opacity: control.enabled ? 1 : 0.35
            // Faded as one picture, so the knob does not show the track through it.
            layer.enabled: !control.enabled
            contentItem: Item {
                implicitWidth: 46
                implicitHeight: 26
                Rectangle {
                    objectName: "inkSwitchKnob"
                    x: 4 + control.knobPosition * (parent.width - 26)
                    y: 4
                    width: 18
                    height: 18
                    radius: 9
                    color: Colors.ink
                }
            }
        }
    }
}
