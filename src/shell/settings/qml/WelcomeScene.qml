// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit
import Kivimo.Settings

// The window "welcome", as tall as its content.
FramedWindow {
    id: window

    required property WelcomeModel model

    title: qsTr("Welcome to Kivimo")
    // The limits follow the content itself, not the window's size: a platform
    // that holds a resize to the old limits could otherwise never shrink it.
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: view.implicitWidth
    maximumWidth: view.implicitWidth
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight

    WelcomeView {
        id: view
        objectName: "welcomeView"
        anchors.fill: parent
        model: window.model
        titleBar: window.titleBar
    }
}
