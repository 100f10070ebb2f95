// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// An app's icon, or the "?" tile when there is none. Always `size` square in
// layout; a real icon reaches a little past that square, as icons with their
// own margin do.
Item {
    id: icon

    property string bundleID
    property real size: 48
    readonly property bool showsTile: !image.hasIcon

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AppIconImage {
        id: image
        objectName: "appIconImage"
        visible: !icon.showsTile
        bundleID: icon.bundleID
        anchors.centerIn: parent
        width: Kit.appIconImageSide(icon.size)
        height: width
    }

    Card {
        objectName: "appIconTile"
        visible: icon.showsTile
        anchors.centerIn: parent
        width: icon.size
        height: icon.size
        fill: Colors.lavender
        radius: 0.25 * icon.size
        line: Kit.appIconTileBorder(icon.size)
        contentItem: Text {
            text: qsTr("?")
            textFormat: Text.PlainText
            font: Fonts.displayFont(0.45 * icon.size)
            color: Colors.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
