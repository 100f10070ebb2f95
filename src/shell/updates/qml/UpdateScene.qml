// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.Updates

// The "update" window: the version found and its notes, the archive's
// download with its progress, and what to do with it.
FramedWindow {
    id: window

    required property UpdateModel model

    readonly property real margin: 31
    readonly property real contentWidth: 520 - 2 * margin

    title: "Software Update"
    width: 520
    height: content.implicitHeight + content.y + margin
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    ColumnLayout {
        id: content
        x: window.margin
        y: WindowChrome.topPadding(window.margin, window.titleBar)
        width: window.contentWidth
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 14
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 2
                SectionLabel {
                    title: "Software Update"
                }
                Text {
                    objectName: "heading"
                    Layout.fillWidth: true
                    text: window.model.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.displayFont(28)
                    color: Colors.ink
                    Accessible.role: Accessible.Heading
                }
                Text {
                    objectName: "versionText"
                    Layout.fillWidth: true
                    text: window.model.versionText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.textFont(13, Font.Normal)
                    color: Colors.softInk
                }
            }
            CloseButton {
                focus: true
                Layout.alignment: Qt.AlignTop
                onClicked: window.model.close()
            }
        }

        Card {
            objectName: "notesCard"
            Layout.fillWidth: true
            Layout.bottomMargin: 18
            visible: window.model.hasUpdate && window.model.notes !== ""
            fill: Colors.paper
            radius: 12
            line: Metrics.cardLine
            contentItem: GutterScrollView {
                id: notesView
                implicitHeight: Math.min(notesText.implicitHeight, 220)
                gutter: 14
                Text {
                    id: notesText
                    objectName: "notes"
                    topPadding: 12
                    bottomPadding: 12
                    text: window.model.notes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.textFont(13, Font.Normal)
                    color: Colors.ink
                    lineHeight: 1.15
                }
            }
        }

        ColumnLayout {
            objectName: "progress"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            visible: window.model.showsProgress
            spacing: 6

            Rectangle {
                objectName: "progressTrack"
                Layout.fillWidth: true
                implicitHeight: 18
                radius: 9
                color: Colors.paper
                border.width: 3
                border.color: Colors.ink
                Accessible.role: Accessible.ProgressBar
                Accessible.name: window.model.progressText

                Rectangle {
                    objectName: "progressFill"
                    x: 3
                    y: 3
                    height: parent.height - 6
                    width: (parent.width - 6) * window.model.progress
                    radius: height / 2
                    color: Colors.lime
                    visible: width > 0
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "progressText"
                    Layout.fillWidth: true
                    text: window.model.progressText
                    textFormat: Text.PlainText
                    font: Fonts.textFont(12, Font.Bold)
                    color: Colors.muted
                }
                T.AbstractButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    visible: window.model.canCancel
                    padding: 0
                    implicitWidth: cancelLabel.implicitWidth
                    implicitHeight: cancelLabel.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: "Cancel"
                    onClicked: window.model.cancelDownload()
                    FocusRing {
                        objectName: "cancelFocusRing"
                        visible: cancelButton.visualFocus
                        cornerRadius: 4
                        gap: 3
                    }
                    contentItem: Text {
                        id: cancelLabel
                        text: "Cancel"
                        textFormat: Text.PlainText
                        font: Fonts.textFont(12, Font.Bold)
                        color: Colors.deepViolet
                    }
                }
            }
        }

        Text {
            objectName: "status"
            Layout.fillWidth: true
            Layout.bottomMargin: 18
            visible: text !== ""
            text: window.model.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.textFont(13, window.model.statusIsProblem ? Font.Bold : Font.Normal)
            color: window.model.statusIsProblem ? Colors.deepViolet : Colors.softInk
        }

        InkButton {
            objectName: "downloadButton"
            Layout.fillWidth: true
            visible: window.model.showsDownload
            enabled: window.model.canDownload
            opacity: enabled ? 1 : 0.35
            title: window.model.downloadTitle
            primary: true
            wide: true
            radius: 14
            onClicked: window.model.download()
        }
    }
}
