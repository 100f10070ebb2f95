// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

// The tray's popover: a window 420 wide around one content item, the menu.
// Until the content is set it holds the header alone.
Window {
    id: popover

    // The menu, made and set by the app; it takes the popover's width and
    // gives the height by its implicit height.
    property Item content: null

    title: "Kivimo"
    width: 420
    height: Math.max(1, Math.ceil(slot.implicitHeight))
    minimumWidth: 420
    maximumWidth: 420
    color: Colors.lavender
    visible: false

    onContentChanged: {
        if (content)
            content.parent = slot;
    }

    Item {
        id: slot
        objectName: "contentSlot"
        width: parent.width
        height: parent.height
        implicitHeight: popover.content ? popover.content.implicitHeight : header.implicitHeight + 2 * header.y

        Binding {
            target: popover.content
            when: popover.content !== null
            property: "width"
            value: slot.width
        }

        Row {
            id: header
            objectName: "header"
            visible: popover.content === null
            x: 20
            y: 18
            spacing: 12

            AppMark {
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Kivimo"
                textFormat: Text.PlainText
                font: Fonts.displayFont(22)
                color: Colors.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    CardBorder {}
}
