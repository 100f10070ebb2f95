// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

T.AbstractButton {
    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label.title

    contentItem: ActionLabel {
        id: label
        title: "Open timeline"
        primary: true
        size: 15
        minimumHeight: 54
        radius: 14
    }
}
