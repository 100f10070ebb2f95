// SPDX-License-Identifier: MIT
import QtQuick

// Puts a kit card's text on the accessibility bus as a label. The cards are
// built on a Controls template, and Qt 6.4 replaces the role a template's QML
// declares: a card that declared itself a text reached the bus as a filler.
// This plain item, over the whole card, speaks for it instead; it takes the
// card's description, and hides with it when the card's caller combines it
// into an element of its own (Accessible.ignored).
Item {
    property string text

    anchors.fill: parent
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: parent ? parent.Accessible.description : ""
    Accessible.ignored: parent ? parent.Accessible.ignored : false
}
