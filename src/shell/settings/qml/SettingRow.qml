// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The common row of the Settings and Welcome windows: a symbol, a title over
// a wrapping detail, and the caller's control at the end.
Card {
    id: row

    property string icon
    property string title
    property string detail
    default property alias controls: controlSlot.data

    fill: Colors.paper
    radius: 14
    line: Metrics.cardLine
    insetLeft: 14
    insetRight: 14
    insetTop: 10
    insetBottom: 10
    innerMinimumHeight: 64

    contentItem: RowLayout {
        spacing: 12

        IconBadge {
            systemName: row.icon
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: row.title + ", " + row.detail

            Text {
                text: row.title
                textFormat: Text.PlainText
                font: Fonts.textFont(16, Font.Bold)
                color: Colors.ink
                Layout.fillWidth: true
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                text: row.detail
                textFormat: Text.PlainText
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.softInk
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }

        // Lays out only the control that is shown.
        Row {
            id: controlSlot
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
