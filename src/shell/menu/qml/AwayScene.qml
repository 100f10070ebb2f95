// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.Menu

// The "While you were away" window: how many apps got Busted and when, one
// card per app and sensor with its two answers, and who stayed quiet.
FramedWindow {
    id: window

    required property AwayModel model

    readonly property real topInset: WindowChrome.topPadding(31, window.titleBar)

    title: "While you were away"
    // The limits follow the content itself, not the window's size: a platform
    // that holds a resize to the old limits could otherwise never shrink it.
    readonly property int contentHeight: Math.ceil(topInset + content.implicitHeight + 31)

    width: 540
    height: contentHeight
    minimumWidth: 540
    maximumWidth: 540
    minimumHeight: contentHeight
    maximumHeight: contentHeight

    onVisibleChanged: window.model.setShown(visible)
    Component.onCompleted: window.model.setShown(visible)

    ColumnLayout {
        id: content
        x: 31
        y: window.topInset
        width: window.width - 2 * 31
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                SectionLabel {
                    title: "While you were away"
                }
                Column {
                    Layout.topMargin: 3
                    spacing: -6
                    Accessible.role: Accessible.Heading
                    Accessible.name: window.model.titleCountLine + " " + window.model.titleSecondLine
                    Text {
                        objectName: "titleCount"
                        text: window.model.titleCountLine
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(44)
                        color: Colors.ink
                        Accessible.ignored: true
                    }
                    Text {
                        text: window.model.titleSecondLine
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(44)
                        color: Colors.ink
                        Accessible.ignored: true
                    }
                }
                Text {
                    objectName: "subtitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.topMargin: 7
                    text: window.model.subtitle
                    textFormat: Text.PlainText
                    // An English line, even when it holds Arabic times.
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font: Fonts.textFont(15, Font.Normal)
                    color: Colors.softInk
                }
            }
            CloseButton {
                focus: true
                Layout.alignment: Qt.AlignTop
                onClicked: window.model.close()
            }
        }

        InkButton {
            objectName: "letThemAllSlide"
            Layout.fillWidth: true
            visible: window.model.showsLetThemAllSlide
            title: "Let them all slide"
            wide: true
            size: 13
            minimumHeight: 44
            onClicked: window.model.letThemAllSlide()
        }

        // The scroll view reaches into the window's margins by its gutter,
        // which keeps the cards (and their shadows) inside the column.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.min(window.model.listHeightCap(cards.firstCardHeight), cards.implicitHeight)

            GutterScrollView {
                id: list
                objectName: "cardList"
                x: -28
                width: parent.width + 2 * 28
                height: parent.height
                gutter: 28
                fillHeight: false

                Column {
                    id: cards
                    readonly property real firstCardHeight: repeater.count > 0 && repeater.itemAt(0)
                                                            ? repeater.itemAt(0).implicitHeight : 0
                    spacing: 18
                    bottomPadding: 8
                    Repeater {
                        id: repeater
                        model: window.model.groups
                        delegate: IncidentCard {
                            width: cards.width
                            onKeepAnEye: row => window.model.keepAnEye(row)
                            onLetItSlide: row => window.model.letItSlide(row)
                        }
                    }
                }
            }
        }

        QuietFooter {
            objectName: "quietFooter"
            Layout.fillWidth: true
            visible: window.model.showsQuiet
            text: window.model.quietText
        }
    }
}
