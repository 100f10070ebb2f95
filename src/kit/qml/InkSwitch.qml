// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The kit's on/off switch. `checked` is the on value and `text` the toggle's
// label, which is not drawn but names the switch for accessibility. A click,
// Space or the accessibility bus's Press or Toggle flips `checked` and emits
// clicked(); a caller whose value the system holds sets `checkable: false`,
// so that the switch only emits clicked() and shows the value that comes
// back. The knob springs to its end; disabled, the switch keeps its position
// at 0.35 opacity.
//
// A plain item, not a Controls template: Qt 6.4's templates put their own
// role and checkable state on the bus over the ones given here, and a
// reader would hear a push button.
Item {
    id: control

    property bool checked: false
    property bool checkable: true
    property string text
    readonly property bool pressed: mouse.pressed
    readonly property bool visualFocus: KeyboardFocus.active
    signal clicked
    signal toggled

    readonly property real springResponse: 0.15
    readonly property real springDamping: 0.85
    // 0 with the knob at the leading end (off), 1 at the trailing end (on).
    property real knobPosition: checked ? 1 : 0
    property real springFrom: knobPosition
    property real springTo: knobPosition
    property real springSeconds: 0
    property bool ready: false

    function click() {
        if (!enabled)
            return;
        if (checkable) {
            checked = !checked;
            toggled();
        }
        clicked();
    }

    // Called by the accessibility bus for its Press and Toggle actions.
    function accessiblePressAction() {
        click();
    }
    function accessibleToggleAction() {
        click();
    }

    implicitWidth: track.implicitWidth
    implicitHeight: 44
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true

    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat)
            click();
    }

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

    // The whole frame is the hit area, above and below the track too.
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: control.click()
    }

    Card {
        id: track
        objectName: "inkSwitchTrack"
        Accessible.ignored: true
        anchors.verticalCenter: parent.verticalCenter
        fill: control.checked ? Colors.lime : Colors.paper
        radius: 16
        line: Metrics.cardLine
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
