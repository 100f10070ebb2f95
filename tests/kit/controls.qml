// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The kit's controls alone in a window, to press them.
Window {
    id: window

    property var pickedValues: []
    property real rangeDays: 7

    width: 420
    height: 320
    color: Colors.lavender

    Column {
        x: 10
        y: 10
        spacing: 10
        SegmentedPicker {
            objectName: "picker"
            label: "Period"
            options: [{ value: "day", title: "Day" }, { value: "week", title: "Week" }]
            selection: "day"
            onPicked: value => window.pickedValues = window.pickedValues.concat([value])
        }
        SegmentedPicker {
            objectName: "rangePicker"
            label: "Range"
            options: [{ value: 1, title: "1 day" }, { value: 7, title: "7 days" }, { value: 30, title: "30 days" }]
            selection: window.rangeDays
        }
        Row {
            spacing: 10
            InkSwitch { objectName: "switch"; text: "Notify"; checked: false }
            InkSwitch { objectName: "disabledSwitch"; text: "Locked"; checked: true; enabled: false }
        }
        Row {
            spacing: 10
            GutterScrollView {
                objectName: "shortView"
                width: 150
                height: 100
                gutter: 10
                fillHeight: true
                Rectangle { objectName: "shortContent"; implicitHeight: 30; color: Colors.paper }
            }
            GutterScrollView {
                objectName: "longView"
                width: 150
                height: 100
                gutter: 10
                Column {
                    Repeater {
                        model: 20
                        Text { text: "Row " + index }
                    }
                }
            }
        }
    }
}
