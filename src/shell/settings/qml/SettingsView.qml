// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.Settings

// "House rules": the watch items and updates on the left, the user's rulings
// and the history period on the right.
Item {
    id: view

    required property SettingsModel model
    property real titleBar: 0

    readonly property real margin: 31
    readonly property real gutter: 28

    implicitWidth: 880
    implicitHeight: page.y + page.implicitHeight + margin

    Column {
        id: page
        x: view.margin
        y: WindowChrome.topPadding(view.margin, Math.max(0, view.titleBar))
        width: view.width - 2 * view.margin
        spacing: 0

        RowLayout {
            width: parent.width
            spacing: 14

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                SectionLabel {
                    title: qsTr("Settings")
                    Layout.fillWidth: true
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("House rules")
                    textFormat: Text.PlainText
                    font: Fonts.displayFont(32)
                    color: Colors.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            CloseButton {
                objectName: "closeButton"
                focus: true
                Layout.alignment: Qt.AlignTop
                // Escape answers the alert first.
                enabled: !view.model.confirming
                onClicked: view.model.close()
            }
        }

        Item { width: 1; height: 14 }

        GutterScrollView {
            id: sections
            objectName: "sections"
            x: -view.gutter
            width: parent.width + 2 * view.gutter
            gutter: view.gutter
            height: view.model.scrollHeight(columns.implicitHeight)

            Item {
                id: columns
                implicitHeight: Math.max(left.implicitHeight, right.implicitHeight) + 2

                readonly property real columnWidth: (width - 24) / 2

                Column {
                    id: left
                    width: columns.columnWidth
                    spacing: 0

                    SectionLabel {
                        title: qsTr("Watching")
                        topPadding: 10
                        bottomPadding: 10
                    }
                    WatchRowsView {
                        objectName: "watchRows"
                        width: parent.width
                        rows: view.model.watchRows
                        held: view.model.confirming
                    }
                    Item { width: 1; height: 10 }
                    UpdatesRowView {
                        objectName: "updatesRow"
                        width: parent.width
                        row: view.model.updatesRow
                        held: view.model.confirming
                    }
                }

                Column {
                    id: right
                    x: columns.columnWidth + 24
                    width: columns.columnWidth
                    spacing: 0

                    SectionLabel {
                        title: qsTr("Your rulings")
                        topPadding: 10
                        bottomPadding: 10
                    }

                    Card {
                        objectName: "emptyRulings"
                        visible: !view.model.hasRulings
                        width: parent.width
                        fill: Colors.paper
                        radius: 14
                        line: Metrics.cardLine
                        insetLeft: 16
                        insetRight: 16
                        insetTop: 14
                        insetBottom: 14
                        contentItem: Text {
                            text: qsTr("Nothing yet. When an app gets Busted, your “Keep an eye” or “Let it slide” lands here.")
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            textFormat: Text.PlainText
                            font: Fonts.textFont(14, Font.Normal)
                            color: Colors.softInk
                            wrapMode: Text.Wrap
                        }
                    }

                    Column {
                        objectName: "rulingRows"
                        visible: view.model.hasRulings
                        width: parent.width
                        spacing: 10

                        Repeater {
                            model: view.model.rulings
                            delegate: RulingRow {
                                required property int index
                                required property var model

                                width: parent ? parent.width : 0
                                bundleID: model.bundleID
                                name: model.name
                                sensor: model.sensor
                                text: model.text
                                forgetLabel: model.forgetLabel
                                forgetHint: model.forgetHint
                                onForget: view.model.forget(index)
                            }
                        }
                    }

                    SectionLabel {
                        title: qsTr("Keep history for")
                        topPadding: 24
                        bottomPadding: 10
                    }
                    SegmentedPicker {
                        id: picker
                        objectName: "keepPicker"
                        width: parent.width
                        label: qsTr("Keep history for")
                        options: view.model.keepOptions
                        fill: true
                        selection: view.model.keepDays
                        onPicked: value => {
                            view.model.pickKeepDays(value);
                            // The picker shows the model's period again:
                            // the pick, then the stored one after Cancel.
                            picker.selection = Qt.binding(() => view.model.keepDays);
                        }
                    }
                    Text {
                        width: parent.width
                        topPadding: 8
                        leftPadding: 2
                        text: qsTr("It all stays on this Mac. Anything older is deleted for good.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        font: Fonts.textFont(13, Font.Normal)
                        color: Colors.softInk
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    DeleteAlert {
        objectName: "deleteAlert"
        anchors.fill: parent
        z: 10
        visible: view.model.confirming
        title: view.model.alertTitle
        message: view.model.alertMessage
        onDeleteClicked: view.model.confirmDelete()
        onCancelClicked: view.model.cancelDelete()
    }
}
