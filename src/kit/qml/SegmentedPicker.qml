// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// A segmented control over `options`, a list of { value, title }. Choosing a
// segment sets `selection` and emits picked(value); a selection that is no
// option's value leaves every segment unselected. `label` is for
// accessibility only.
Item {
    id: picker

    property string label
    property var options: []
    property bool fill: false
    property var selection
    signal picked(var value)

    readonly property int selectedIndex: Kit.segmentIndex(options.map(option => option.value), selection)
    property real idealRowWidth: 0
    property real idealRowHeight: 38

    implicitWidth: idealRowWidth + 6
    implicitHeight: idealRowHeight + 6
    Layout.fillWidth: fill

    Accessible.role: Accessible.Grouping
    Accessible.name: label

    function measure() {
        let width = 0;
        let height = 0;
        for (let i = 0; i < segments.count; ++i) {
            const segment = segments.itemAt(i);
            if (!segment)
                continue;
            width += segment.implicitWidth;
            height = Math.max(height, segment.implicitHeight);
        }
        idealRowWidth = width + 3 * Math.max(0, segments.count - 1);
        idealRowHeight = height;
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Colors.ink
    }

    Row {
        x: 3
        y: 3
        spacing: 3

        Repeater {
            id: segments
            model: picker.options
            onItemAdded: picker.measure()
            onItemRemoved: picker.measure()

            // Plain items, not Controls templates: Qt 6.4's templates put
            // their own role and checked state on the accessibility bus, so
            // a reader would hear the selection only after a new pick.
            delegate: Item {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: index === picker.selectedIndex
                readonly property bool visualFocus: KeyboardFocus.active

                function pick() {
                    if (!picker.enabled)
                        return;
                    picker.selection = modelData.value;
                    picker.picked(modelData.value);
                }
                // Called by the accessibility bus for its Press and Toggle actions.
                function accessiblePressAction() {
                    pick();
                }
                function accessibleToggleAction() {
                    pick();
                }

                implicitWidth: title.implicitWidth + 2 * 14
                implicitHeight: Math.max(38, title.implicitHeight)
                width: picker.fill
                    ? Math.max(0, (picker.width - 6 - 3 * (segments.count - 1)) / Math.max(1, segments.count))
                    : implicitWidth
                height: picker.idealRowHeight
                onImplicitWidthChanged: picker.measure()
                onImplicitHeightChanged: picker.measure()
                activeFocusOnTab: true

                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.title
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.focusable: true

                Keys.onSpacePressed: event => {
                    if (!event.isAutoRepeat)
                        pick();
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: segment.pick()
                }

                // The row's clip: the two outer ends round off at 9.
                Item {
                    anchors.fill: parent
                    visible: !segment.selected
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.index === 0 || segment.index === segments.count - 1 ? 9 : 0
                        color: Colors.paper
                    }
                    Rectangle {
                        visible: segments.count > 1 && (segment.index === 0 || segment.index === segments.count - 1)
                        x: segment.index === 0 ? parent.width / 2 : 0
                        width: parent.width / 2
                        height: parent.height
                        color: Colors.paper
                    }
                }

                Text {
                    id: title
                    anchors.fill: parent
                    text: segment.modelData.title
                    textFormat: Text.PlainText
                    font: Fonts.textFont(14, segment.selected ? Font.Bold : Font.Medium)
                    color: segment.selected ? Colors.paper : Colors.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }

                // Inside the segment: the ink row leaves no room around it.
                FocusRing {
                    objectName: "segmentFocusRing"
                    visible: segment.visualFocus
                    gap: -6
                    cornerRadius: 9
                }
            }
        }
    }
}
