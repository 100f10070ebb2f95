// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// The picked app summed up: live or last seen, its month's mic and camera
// use, its week's servers, the Busted event that waits for an answer (or
// that it behaves itself), whom it sends to most, and the answers. 337 wide;
// the window sets its height. Empty until the first profile arrives.
Item {
    id: panel

    required property ProfilePanelModel model

    implicitWidth: 337
    implicitHeight: 640

    PanelScroll {
        anchors.fill: parent
        visible: panel.model.hasProfile

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: panel.model.name + ", " + panel.model.presence
            AppIcon {
                bundleID: panel.model.bundleID
                size: 62
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                SectionLabel {
                    title: qsTr("App summary")
                }
                Text {
                    objectName: "appName"
                    Layout.fillWidth: true
                    text: panel.model.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Fonts.displayFont(24)
                    color: Colors.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "presence"
                    Layout.fillWidth: true
                    text: panel.model.presence
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Fonts.textFont(14, Font.Normal)
                    color: Colors.muted
                }
            }
        }

        // Tiles.
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            rowSpacing: 10
            columnSpacing: 10
            Repeater {
                model: panel.model.tiles
                StatTile {
                    required value
                    required caption
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    size: 22
                    radius: 12
                    gap: 0
                    fill: Colors.paper
                }
            }
        }

        // Behaving itself.
        Card {
            objectName: "behaving"
            visible: !panel.model.hasFlag
            Layout.fillWidth: true
            fill: Colors.lime
            radius: 14
            line: Metrics.cardLine
            contentItem: Item {
                implicitHeight: behavingText.implicitHeight + 2 * 12
                Text {
                    id: behavingText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Behaving itself.") + " " + qsTr("No Busted events waiting for an answer.")
                    x: 14
                    y: 12
                    width: parent.width - 2 * 14
                    text: RichText.leadIn(qsTr("Behaving itself."), " ", qsTr("No Busted events waiting for an answer."))
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    lineHeight: 1.15
                    font: Fonts.textFont(14, Font.Normal)
                    color: Colors.ink
                }
            }
        }

        // The Busted event that waits for an answer.
        Card {
            objectName: "flagCard"
            visible: panel.model.hasFlag
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            fill: Colors.orange
            radius: 14
            line: Metrics.cardLine
            shadow: 4
            contentItem: Item {
                implicitHeight: flagStack.implicitHeight + 2 * 12
                ColumnLayout {
                    id: flagStack
                    x: 14
                    y: 12
                    width: parent.width - 2 * 14
                    spacing: 10
                    Text {
                        objectName: "flagStory"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: panel.model.flagHeadline + " " + panel.model.flagSentence
                        Layout.fillWidth: true
                        topPadding: 1
                        bottomPadding: 1
                        text: RichText.leadIn(panel.model.flagHeadline, " ", panel.model.flagSentence)
                        textFormat: Text.RichText
                        wrapMode: Text.WordWrap
                        lineHeight: 1.15
                        font: Fonts.textFont(14, Font.Normal)
                        color: Colors.ink
                    }
                    InkButton {
                        objectName: "seeWhatHappened"
                        visible: panel.model.canShowFlagRow
                        title: qsTr("See what happened")
                        size: 14
                        sidePadding: 16
                        centred: true
                        onClicked: panel.model.seeWhatHappened()
                    }
                }
            }
        }

        // Talks to.
        ColumnLayout {
            objectName: "talksTo"
            visible: panel.model.talksTo.count > 0
            Layout.fillWidth: true
            spacing: 8
            SectionLabel {
                title: qsTr("Talks to")
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: panel.model.talksTo
                    ServerRow {
                        required name
                        required amount
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // Answers for the flag's sensor, at the bottom when the content is short.
        Item {
            Layout.fillHeight: true
        }
        AnswerButtons {
            objectName: "answers"
            visible: panel.model.hasFlag
            Layout.fillWidth: true
            keepHint: panel.model.keepHint
            slideHint: panel.model.slideHint
            onKeepAnEye: panel.model.keepAnEye()
            onLetItSlide: panel.model.letItSlide()
        }
    }
}
