// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// One app and sensor of the away window: what happened, and the two answers.
Card {
    id: card

    required property int index
    required property string key
    required property string bundleID
    required property string name
    required property string sensor
    required property string metaLine
    required property string story
    required property string keepAnEyeHint
    required property string letItSlideHint

    signal keepAnEye(int index)
    signal letItSlide(int index)

    fill: Colors.paper
    radius: 18
    line: Metrics.cardLine
    shadow: 6

    contentItem: Item {
        implicitWidth: content.implicitWidth + 2 * 16
        implicitHeight: content.implicitHeight + 2 * 14
        ColumnLayout {
            id: content
            x: 16
            y: 14
            width: parent.width - 2 * 16
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: card.name + ", " + card.metaLine + ", " + Kit.sensorTagTitle(card.sensor)

                AppIcon {
                    bundleID: card.bundleID
                    size: 40
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: card.name
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Fonts.displayFont(18)
                        color: Colors.ink
                    }
                    Text {
                        objectName: "metaLine"
                        Layout.fillWidth: true
                        text: card.metaLine
                        textFormat: Text.PlainText
                        // An English line, even when it holds Arabic times.
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font: Fonts.textFont(13, Font.Normal)
                        color: Colors.muted
                    }
                }
                SensorTag {
                    sensor: card.sensor
                    vertical: 3
                    horizontal: 8
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "story"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                topPadding: 1
                bottomPadding: 1
                text: card.story
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: fontMetrics.height + 2
                font: Fonts.textFont(15, Font.Normal)
                color: Colors.ink
                FontMetrics {
                    id: fontMetrics
                    font: Fonts.textFont(15, Font.Normal)
                }
            }

            AnswerButtons {
                Layout.fillWidth: true
                spacing: 8
                size: 13
                minimumHeight: 44
                keepHint: card.keepAnEyeHint
                slideHint: card.letItSlideHint
                onKeepAnEye: card.keepAnEye(card.index)
                onLetItSlide: card.letItSlide(card.index)
            }
        }
    }
}
