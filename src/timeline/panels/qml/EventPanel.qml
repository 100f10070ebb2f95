// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.TimelinePanels

// The story of the picked row of the Timeline: what, how long or how much,
// when, what the Mac was doing, which servers, why it got Busted, and the
// answers while part of it waits for one. 337 wide; the window sets its height.
Item {
    id: panel

    required property EventPanelModel model

    implicitWidth: 337
    implicitHeight: 640

    PanelScroll {
        id: scroll
        anchors.fill: parent
        spacing: 14

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AppIcon {
                bundleID: panel.model.bundleID
                size: 46
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                SectionLabel {
                    objectName: "kindTitle"
                    title: panel.model.kindTitle
                }
                Text {
                    objectName: "rowName"
                    Layout.fillWidth: true
                    text: panel.model.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Fonts.displayFont(22)
                    color: Colors.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            CloseButton {
                objectName: "closeDetails"
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: qsTr("Close details")
                onClicked: panel.model.close()
            }
        }

        // Headline.
        ColumnLayout {
            id: headline
            Layout.fillWidth: true
            spacing: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: spokenName()

            // One element for a reader, in the order drawn: the figure, the
            // tags and the caption.
            function spokenName() {
                const parts = [panel.model.bigText];
                const tags = panel.model.tags;
                for (let i = 0; i < tags.length; ++i)
                    parts.push(Kit.sensorTagTitle(tags[i]));
                if (panel.model.live)
                    parts.push(qsTr("LIVE"));
                parts.push(panel.model.caption);
                return parts.join(", ");
            }

            Text {
                objectName: "bigText"
                Layout.fillWidth: true
                Layout.preferredHeight: bigMetrics.height
                text: panel.model.bigText
                textFormat: Text.PlainText
                maximumLineCount: 1
                font: Fonts.displayFont(40)
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 0.6 * font.pointSize
                minimumPixelSize: 0.6 * font.pixelSize
                verticalAlignment: Text.AlignVCenter
                color: Colors.ink
                Accessible.ignored: true
                TextMetrics {
                    id: bigMetrics
                    font: Fonts.displayFont(40)
                    text: "0"
                }
            }

            GridLayout {
                id: captionLine
                // Tags and caption side by side while they fit, else stacked.
                readonly property bool fits: tagRow.implicitWidth + columnSpacing + captionMetrics.advanceWidth
                                             <= headline.width
                Layout.fillWidth: true
                columns: fits ? 2 : 1
                columnSpacing: 6
                rowSpacing: 6

                Row {
                    id: tagRow
                    Layout.alignment: captionLine.fits ? Qt.AlignVCenter : Qt.AlignLeft
                    spacing: 6
                    Repeater {
                        model: panel.model.tags
                        SensorTag {
                            required property string modelData
                            anchors.verticalCenter: parent.verticalCenter
                            sensor: modelData
                            vertical: 2
                            horizontal: 7
                            Accessible.ignored: true
                        }
                    }
                    Card {
                        objectName: "liveTag"
                        visible: panel.model.live
                        anchors.verticalCenter: parent.verticalCenter
                        fill: Colors.lime
                        radius: 8
                        line: 2
                        contentItem: Text {
                            text: qsTr("LIVE")
                            textFormat: Text.PlainText
                            font: Fonts.textFont(12, Font.Bold)
                            color: Colors.ink
                            leftPadding: 7
                            rightPadding: 7
                            topPadding: 2
                            bottomPadding: 2
                        }
                    }
                }
                Text {
                    objectName: "caption"
                    Layout.fillWidth: !captionLine.fits
                    Layout.alignment: Qt.AlignVCenter
                    text: panel.model.caption
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Fonts.textFont(14, Font.Normal)
                    color: Colors.muted
                    Accessible.ignored: true
                    TextMetrics {
                        id: captionMetrics
                        font: Fonts.textFont(14, Font.Normal)
                        text: panel.model.caption
                    }
                }
            }
        }

        // Stamps.
        Card {
            objectName: "stampsCard"
            Layout.fillWidth: true
            fill: Colors.paper
            radius: 14
            line: Metrics.cardLine
            contentItem: Item {
                implicitHeight: stamps.implicitHeight + 2 * 12
                ColumnLayout {
                    id: stamps
                    x: 14
                    y: 12
                    width: parent.width - 2 * 14
                    spacing: 12
                    Repeater {
                        model: panel.model.stamps
                        StampRow {
                            required label
                            required time
                            required note
                            required marker
                            required last
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        // Facts.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: panel.model.facts
                FactRow {
                    required label
                    required value
                    Layout.fillWidth: true
                }
            }
        }

        // Servers of the hour.
        ColumnLayout {
            objectName: "servers"
            visible: panel.model.showServers
            Layout.fillWidth: true
            spacing: 8
            SectionLabel {
                title: panel.model.serversTitle
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: panel.model.hosts
                    ServerRow {
                        required name
                        required amount
                        Layout.fillWidth: true
                    }
                }
                Text {
                    objectName: "moreServers"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: panel.model.moreServers.length > 0
                    text: panel.model.moreServers
                    textFormat: Text.PlainText
                    font: Fonts.textFont(14, Font.Normal)
                    color: Colors.muted
                }
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Counted per hour, not per connection.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.muted
            }
        }

        // Why it got Busted.
        Card {
            objectName: "whyBusted"
            visible: panel.model.reasons.length > 0
            Layout.fillWidth: true
            // The shadow is drawn outside the card; keep it clear of the next section.
            Layout.bottomMargin: 4
            fill: Colors.orange
            radius: 14
            line: Metrics.cardLine
            shadow: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Why it got Busted") + ". " + panel.model.reasons.join(" ")
            contentItem: Item {
                implicitHeight: why.implicitHeight + 2 * 12
                ColumnLayout {
                    id: why
                    x: 14
                    y: 12
                    width: parent.width - 2 * 14
                    spacing: 4
                    Text {
                        text: qsTr("Why it got Busted")
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(14)
                        color: Colors.ink
                        Accessible.ignored: true
                    }
                    Repeater {
                        model: panel.model.reasons
                        Text {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            lineHeight: 1.15
                            font: Fonts.textFont(14, Font.Normal)
                            color: Colors.ink
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        // Answers, at the bottom when the content is short.
        Item {
            Layout.fillHeight: true
            visible: panel.model.answers === Answers.Buttons
        }
        ColumnLayout {
            objectName: "answers"
            visible: panel.model.answers === Answers.Buttons
            Layout.fillWidth: true
            spacing: 6
            AnswerButtons {
                Layout.fillWidth: true
                keepHint: panel.model.keepHint
                slideHint: panel.model.slideHint
                onKeepAnEye: panel.model.keepAnEye()
                onLetItSlide: panel.model.letItSlide()
            }
            Text {
                objectName: "explanation"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: panel.model.explanation
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.textFont(13, Font.Normal)
                color: Colors.muted
            }
        }
        Text {
            objectName: "answered"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: panel.model.answers === Answers.Answered
            Layout.fillWidth: true
            text: qsTr("Answered. Your answers are in Settings.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Fonts.textFont(13, Font.Normal)
            color: Colors.muted
        }
        // Keeps the content at the top when there are no buttons.
        Item {
            Layout.fillHeight: true
            visible: panel.model.answers !== Answers.Buttons
        }
    }
}
