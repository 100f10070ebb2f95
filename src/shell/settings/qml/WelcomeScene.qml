// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit
import Kivimo.Settings

// The window "welcome", as tall as its content.
Window {
    id: window

    required property WelcomeModel model

    title: qsTr("Welcome to Kivimo")
    visible: false
    color: Colors.lavender
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    HiddenWindowButtons {
        id: chrome
    }

    WelcomeView {
        id: view
        objectName: "welcomeView"
        anchors.fill: parent
        model: window.model
        titleBar: chrome.titleBar
    }

    CardBorder {}
}
