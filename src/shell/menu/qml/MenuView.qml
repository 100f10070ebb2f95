// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.Menu

// The popover's content: the header with the gear menu, what is live now,
// today's counts, the Busted card and the footer's two buttons.
Item {
    id: view

    required property MenuModel model
    // The most the popover may take on its screen: past it the live rows
    // scroll, so that the tiles and the footer stay on screen.
    property real maximumHeight: Infinity

    width: 420
    implicitWidth: 420
    implicitHeight: Math.min(frame.implicitHeight + 2 * Metrics.frameLine, maximumHeight)

    Rectangle {
        anchors.fill: parent
        color: Colors.paper
    }

    ColumnLayout {
        id: frame
        x: Metrics.frameLine
        y: Metrics.frameLine
        width: parent.width - 2 * Metrics.frameLine
        height: parent.height - 2 * Metrics.frameLine
        spacing: 0

        Rectangle {
            objectName: "headerBand"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 2 * 16
            color: Colors.lavender

            RowLayout {
                id: header
                x: 18
                y: 16
                width: parent.width - 2 * 18
                spacing: 12

                AppMark {}
                Text {
                    text: "Kivimo"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    font: Fonts.displayFont(20)
                    color: Colors.ink
                }
                Item { Layout.fillWidth: true }
                GearMenu {
                    objectName: "gearMenu"
                    focus: true
                    onSettingsChosen: view.model.openSettings()
                    onQuitChosen: view.model.quit()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 3
            color: Colors.ink
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 18
            spacing: 16

            Sticker {
                objectName: "sticker"
                title: view.model.liveCountText
                subtitle: view.model.statusText
            }

            SectionLabel {
                Layout.topMargin: 6
                title: "Live"
                visible: view.model.hasLive
            }
            // The one part that gives way when the popover would not fit:
            // down to its first row, the rest scrolled to. The scroll view
            // reaches into the margins by its gutter, where its bar goes.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: liveRows.implicitHeight
                Layout.maximumHeight: liveRows.implicitHeight
                Layout.minimumHeight: Math.min(liveRows.implicitHeight, liveRepeater.count > 0 && liveRepeater.itemAt(0)
                                                                        ? liveRepeater.itemAt(0).implicitHeight : 0)
                visible: view.model.hasLive

                GutterScrollView {
                    objectName: "liveList"
                    x: -gutter
                    width: parent.width + 2 * gutter
                    height: parent.height
                    gutter: 14
                    // Its knob stays in sight: the rows below the fold are
                    // there to be found.
                    overlayScrollBar: false

                    ColumnLayout {
                        id: liveRows
                        spacing: 10
                        Repeater {
                            id: liveRepeater
                            model: view.model.live
                            delegate: LiveRow {
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            SectionLabel {
                Layout.topMargin: 6
                title: "Today so far"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                StatTile {
                    objectName: "micTile"
                    Layout.preferredWidth: 1
                    value: view.model.micTileValue
                    caption: view.model.micTileCaption
                    size: 26
                    radius: 14
                    gap: 2
                    fill: Colors.paper
                }
                StatTile {
                    objectName: "cameraTile"
                    Layout.preferredWidth: 1
                    value: view.model.cameraTileValue
                    caption: view.model.cameraTileCaption
                    size: 26
                    radius: 14
                    gap: 2
                    fill: Colors.paper
                }
                StatTile {
                    objectName: "networkTile"
                    Layout.preferredWidth: 1
                    value: view.model.networkTileValue
                    caption: view.model.networkTileCaption
                    size: 26
                    radius: 14
                    gap: 2
                    fill: Colors.paper
                    Accessible.description: view.model.networkTileHint
                }
            }

            BustedCard {
                objectName: "bustedCard"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: view.model.showsBustedCard
                overnight: view.model.bustedOvernight
                title: view.model.bustedTitle
                subtitle: view.model.bustedSubtitle
                onClicked: view.model.openAway()
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                InkButton {
                    objectName: "openTimeline"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitWidth: implicitContentWidth
                    title: "Open timeline"
                    primary: true
                    wide: true
                    size: 15
                    radius: 14
                    onClicked: view.model.openTimeline()
                }
                // Mutes notifications for an hour, or ends the hush early.
                InkButton {
                    objectName: "hushButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitWidth: implicitContentWidth
                    title: view.model.hushTitle
                    hint: view.model.hushHint
                    wide: true
                    size: 15
                    radius: 14
                    onClicked: view.model.toggleHush()
                }
            }
        }
    }

    CardBorder {}
}
