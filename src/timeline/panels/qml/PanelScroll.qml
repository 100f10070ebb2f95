// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// The scrolling container of a panel: its sections stacked 16 apart, 24 in
// from the top, bottom and sides, and at least as tall as the panel so a
// spacer can push the last section to the bottom.
//
// The sections must be direct children: in Qt 6.4 a ColumnLayout nested
// here as their one wrapper stays marked dirty from its creation on, so
// sections shown, hidden or filled later never get placed again.
Item {
    id: panelScroll

    default property alias sections: stack.data
    property alias spacing: stack.spacing
    readonly property alias view: view

    GutterScrollView {
        id: view
        anchors.fill: parent
        gutter: 24
        fillHeight: true

        Item {
            implicitHeight: stack.implicitHeight + 2 * 24
            ColumnLayout {
                id: stack
                y: 24
                width: parent.width
                height: parent.height - 2 * 24
                spacing: 16
            }
        }
    }
}
