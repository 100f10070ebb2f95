// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// The card look: the content padded by the border, a fill inside the rounded
// rectangle, the ink border drawn inside the edge, and a solid ink copy of the
// card moved right and down behind it. The shadow takes no part in layout.
T.Control {
    id: card

    property color fill: Colors.paper
    property real radius: 0
    property real line: 0
    property real shadow: 0

    // The room between the border and the content on each edge, and the
    // least height of that padded content. The card adds its border on top
    // of both, so a caller states the insets and never counts the border.
    property real insetLeft: 0
    property real insetRight: 0
    property real insetTop: 0
    property real insetBottom: 0
    property real innerMinimumHeight: 0

    leftPadding: line + insetLeft
    rightPadding: line + insetRight
    topPadding: line + insetTop
    bottomPadding: line + insetBottom
    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: Math.max(innerMinimumHeight + 2 * line,
                             (contentItem ? contentItem.implicitHeight : 0) + topPadding + bottomPadding)

    background: Item {
        Rectangle {
            objectName: "cardShadow"
            x: card.shadow
            y: card.shadow
            width: parent.width
            height: parent.height
            radius: card.radius
            color: Colors.ink
            visible: card.shadow !== 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: card.line / 2
            radius: Math.max(0, card.radius - card.line / 2)
            color: card.fill
        }
    }

    // Over the content, like the border of a sticker.
    Rectangle {
        objectName: "cardStroke"
        parent: card
        anchors.fill: parent
        z: 1
        radius: card.radius
        color: "transparent"
        border.width: card.line
        border.color: Colors.ink
        visible: card.line > 0
    }

    // A card that is a button's face or background shows the button's
    // keyboard focus.
    FocusRing {
        objectName: "cardFocusRing"
        parent: card
        visible: card.parent !== null && card.parent.visualFocus === true
        cornerRadius: card.radius
    }
}
