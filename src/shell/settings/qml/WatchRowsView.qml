// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.Settings

// The watch rows, one SettingRow per item, each with the control its state
// calls for. The statuses are read again whenever the rows appear.
Column {
    id: view

    required property WatchRows rows

    spacing: 10

    Component.onCompleted: rows.refresh()
    Connections {
        target: view.Window.window
        function onVisibleChanged() {
            if (view.Window.window && view.Window.window.visible)
                view.rows.refresh();
        }
    }

    Repeater {
        model: view.rows

        delegate: SettingRow {
            id: row

            required property int index
            required property string control
            required property string controlTitle
            required property bool primary
            required property string hint
            required property bool switchOn
            required property bool switchEnabled
            // The role names clash with the row's own properties.
            required property var model

            objectName: "watchRow" + index
            width: view.width
            icon: model.icon
            title: model.title
            detail: model.detail

            StateTag {
                objectName: "stateTag"
                visible: row.control === "tag"
                title: row.controlTitle
            }
            T.AbstractButton {
                objectName: "rowButton"
                visible: row.control === "button"
                padding: 0
                implicitWidth: buttonLabel.implicitWidth
                implicitHeight: buttonLabel.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: row.controlTitle
                Accessible.description: row.hint
                contentItem: SmallButtonLabel {
                    id: buttonLabel
                    title: row.controlTitle
                    primary: row.primary
                }
                onClicked: view.rows.activate(row.index)
            }
            InkSwitch {
                objectName: "rowSwitch"
                visible: row.control === "switch"
                // Shows what the system reports, never the flip itself.
                checkable: false
                checked: row.switchOn
                enabled: row.switchEnabled
                text: row.controlTitle
                onClicked: view.rows.toggle(row.index, !checked)
            }
        }
    }
}
