// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.TimelinePanels

// "Keep an eye" and "Let it slide", side by side and equally wide.
RowLayout {
    id: answers

    property string keepHint
    property string slideHint

    signal keepAnEye()
    signal letItSlide()

    spacing: 10

    T.AbstractButton {
        objectName: "keepAnEye"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: 0
        implicitHeight: keepLabel.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: keepLabel.title
        Accessible.description: answers.keepHint
        contentItem: ActionLabel {
            id: keepLabel
            title: qsTr("Keep an eye")
            primary: true
            size: 14
            minimumHeight: 46
            radius: 12
        }
        onClicked: answers.keepAnEye()
    }
    T.AbstractButton {
        objectName: "letItSlide"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: 0
        implicitHeight: slideLabel.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: slideLabel.title
        Accessible.description: answers.slideHint
        contentItem: ActionLabel {
            id: slideLabel
            title: qsTr("Let it slide")
            primary: false
            size: 14
            minimumHeight: 46
            radius: 12
        }
        onClicked: answers.letItSlide()
    }
}
