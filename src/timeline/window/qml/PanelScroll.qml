// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// The scrolling column the event and profile panels put their views in.
GutterScrollView {
    id: scroll

    default property alias panelContent: stack.data

    gutter: 24
    fillHeight: true

    content: Item {
        implicitHeight: stack.implicitHeight + 2 * 24
        ColumnLayout {
            id: stack
            y: 24
            width: parent.width
            spacing: 16
        }
    }
}
