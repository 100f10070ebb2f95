// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// Mutes notifications for an hour, or ends the hush early.
T.AbstractButton {
    id: button

    property string title
    property string hint

    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: hint

    contentItem: ActionLabel {
        id: label
        title: button.title
        primary: false
        size: 15
        minimumHeight: 54
        radius: 14
    }
}
