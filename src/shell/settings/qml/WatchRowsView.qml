// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit
import Kivimo.Settings

// The watch rows, one SettingRow per item, each with the control its state
// calls for. The statuses are read again whenever the rows appear.
Column {
    id: view

    required property WatchRows rows
    // While a question is asked over the window, the rows take no press, also
    // not a screen reader's, which still finds them behind it.
    property bool held: false

    spacing: 10

    Component.onCompleted: rows.refresh()
    Connections {
        target: view.Window.window
        function onVisibleChanged() {
            if (view.Window.window && view.Window.window.visible)
                view.rows.refresh();
        }
    }

    // The first control of the rows the keyboard can reach (a button, or a
    // switch the system lets the user turn), or null when they hold none.
    function firstControl() {
        for (let i = 0; i < rowRepeater.count; ++i) {
            const row = rowRepeater.itemAt(i);
            if (row && row.keyboardControl)
                return row.keyboardControl;
        }
        return null;
    }

    Repeater {
        id: rowRepeater
        model: view.rows

        delegate: SettingRow {
            id: row

            required property int index
            required property int control
            required property string controlTitle
            required property bool primary
            required property string hint
            required property bool switchOn
            required property bool switchEnabled
            // The role names clash with the row's own properties.
            required property var model

            objectName: "watchRow" + index
            readonly property Item keyboardControl: rowButton.visible ? rowButton
                : rowSwitch.visible && rowSwitch.enabled ? rowSwitch : null
            width: view.width
            icon: model.icon
            title: model.title
            detail: model.detail

            StateTag {
                objectName: "stateTag"
                visible: row.control === WatchControls.Tag
                title: row.controlTitle
            }
            InkButton {
                id: rowButton
                objectName: "rowButton"
                visible: row.control === WatchControls.Button
                title: row.controlTitle
                hint: row.hint
                primary: row.primary
                onClicked: {
                    if (!view.held)
                        view.rows.activate(row.index);
                }
            }
            InkSwitch {
                id: rowSwitch
                objectName: "rowSwitch"
                visible: row.control === WatchControls.Switch
                // Shows what the system reports, never the flip itself.
                checkable: false
                checked: row.switchOn
                enabled: row.switchEnabled
                text: row.controlTitle
                onClicked: {
                    if (!view.held)
                        view.rows.toggle(row.index, !checked);
                }
            }
        }
    }
}
