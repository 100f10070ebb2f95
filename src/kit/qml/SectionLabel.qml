// SPDX-License-Identifier: MIT
import QtQuick
import Kivimo.Kit

Text {
    property string title

    text: Kit.sectionTitle(title)
    textFormat: Text.PlainText
    // Leading as in English, also over a day the locale writes right to left.
    horizontalAlignment: Text.AlignLeft
    font: Fonts.tracked(Fonts.textFont(12, Font.Bold), 1.2)
    color: Colors.deepViolet
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
