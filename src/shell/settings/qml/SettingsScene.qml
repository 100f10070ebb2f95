// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit
import Kivimo.Settings

// The window "settings".
FramedWindow {
    id: window

    required property SettingsModel model

    title: qsTr("Kivimo Settings")
    // The limits follow the content itself, not the window's size: a platform
    // that holds a resize to the old limits could otherwise never shrink it.
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: view.implicitWidth
    maximumWidth: view.implicitWidth
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight

    onVisibleChanged: {
        if (visible)
            model.startAfresh();
    }

    SettingsView {
        id: view
        objectName: "settingsView"
        anchors.fill: parent
        model: window.model
        titleBar: window.titleBar
    }
}
