// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs

// The alert for an export that could not be written. The Timeline makes it
// at the first failure, so the dialogs' libraries are loaded only then.
MessageDialog {
    objectName: "exportFailure"
    title: qsTr("The file couldn't be saved.")
    buttons: MessageDialog.Ok
}
