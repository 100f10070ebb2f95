// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// "Keep an eye" and "Let it slide", side by side and equally wide.
RowLayout {
    id: answers

    property string keepHint
    property string slideHint
    property real size: 14
    // Each button's, border included.
    property real minimumHeight: 46

    signal keepAnEye()
    signal letItSlide()

    spacing: 10

    InkButton {
        objectName: "keepAnEye"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        title: qsTr("Keep an eye")
        hint: answers.keepHint
        primary: true
        wide: true
        size: answers.size
        minimumHeight: answers.minimumHeight
        onClicked: answers.keepAnEye()
    }
    InkButton {
        objectName: "letItSlide"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        title: qsTr("Let it slide")
        hint: answers.slideHint
        wide: true
        size: answers.size
        minimumHeight: answers.minimumHeight
        onClicked: answers.letItSlide()
    }
}
