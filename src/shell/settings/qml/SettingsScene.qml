// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit
import Kivimo.Settings

// The window "settings".
Window {
    id: window

    required property SettingsModel model

    title: qsTr("Kivimo Settings")
    visible: false
    color: Colors.lavender
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    onVisibleChanged: {
        if (visible)
            model.startAfresh();
    }

    HiddenWindowButtons {
        id: chrome
    }

    SettingsView {
        id: view
        objectName: "settingsView"
        anchors.fill: parent
        model: window.model
        titleBar: chrome.titleBar
    }

    CardBorder {}
}
