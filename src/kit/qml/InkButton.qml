// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// A button with a card face (ButtonFace): named by its title unless the
// caller names it otherwise, described by its hint. A small button is as
// wide as its face; a wide one is laid out to its width.
T.AbstractButton {
    id: button

    property string title
    property string hint
    property bool primary: false
    property bool wide: false
    property alias size: face.size
    property alias minimumHeight: face.minimumHeight
    property alias sidePadding: face.sidePadding
    property alias centred: face.centred
    property alias radius: face.radius
    property alias fill: face.fill

    padding: 0
    implicitWidth: wide ? 0 : face.implicitWidth
    implicitHeight: face.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: hint

    contentItem: ButtonFace {
        id: face
        title: button.title
        primary: button.primary
        wide: button.wide
    }
}
