// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.TimelinePanels

// What the rows on screen add up to; shown while no row and no app is picked.
ColumnLayout {
    id: panel

    required property SummaryPanelModel summary
    signal pickApp(string bundleID, string name)
    signal showBusted()

    spacing: 16

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        SectionLabel { title: qsTr("Summary") }
        Text {
            Layout.topMargin: 2
            Layout.fillWidth: true
            text: panel.summary.title
            textFormat: Text.PlainText
            font: Fonts.displayFont(24)
            color: Colors.ink
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "summaryCountLine"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: panel.summary.countLine
            textFormat: Text.PlainText
            font: Fonts.textFont(14, Font.Normal)
            color: Colors.muted
            wrapMode: Text.Wrap
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 10
        rowSpacing: 10
        Repeater {
            model: panel.summary.tiles
            StatTile {
                required value
                required caption
                required property bool orange
                objectName: "summaryTile"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                size: 22
                radius: 12
                gap: 0
                fill: orange ? Colors.orange : Colors.paper
            }
        }
    }

    ColumnLayout {
        visible: panel.summary.hasRows
        Layout.fillWidth: true
        spacing: 8
        SectionLabel { title: qsTr("When it happened") }
        HourChart {
            Layout.fillWidth: true
            bars: panel.summary.bars
            axisLabels: panel.summary.axisLabels
            value: panel.summary.chartValue
        }
    }

    ColumnLayout {
        visible: panel.summary.hasRows
        Layout.fillWidth: true
        spacing: 4
        SectionLabel { title: qsTr("Most active") }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: panel.summary.top
                T.AbstractButton {
                    id: entry
                    required property string bundleID
                    required property string name
                    required property string line
                    Layout.fillWidth: true
                    implicitHeight: Math.max(44, implicitContentHeight)
                    Accessible.role: Accessible.Button
                    Accessible.name: name + ", " + line
                    Accessible.description: qsTr("Shows only this app")
                    onClicked: panel.pickApp(bundleID, name)
                    FocusRing {
                        visible: entry.visualFocus
                        cornerRadius: 8
                        gap: 2
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        AppIcon {
                            bundleID: entry.bundleID
                            size: 20
                        }
                        Text {
                            text: entry.name
                            textFormat: Text.PlainText
                            font: Fonts.textFont(14, Font.Bold)
                            color: Colors.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                        }
                        Text {
                            text: entry.line
                            textFormat: Text.PlainText
                            font: Fonts.textFont(14, Font.Normal)
                            color: Colors.muted
                            Layout.leftMargin: 8 - 10
                        }
                    }
                }
            }
        }
    }

    Card {
        objectName: "bustedCard"
        visible: panel.summary.busted > 0
        Layout.fillWidth: true
        fill: Colors.orange
        radius: 14
        line: Metrics.cardLine
        shadow: 4
        insetLeft: 14
        insetRight: 14
        insetTop: 12
        insetBottom: 12
        contentItem: Item {
            implicitHeight: bustedColumn.implicitHeight
            ColumnLayout {
                id: bustedColumn
                width: parent.width
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    objectName: "bustedSentence"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: panel.summary.bustedLead + panel.summary.bustedTail
                    textFormat: Text.RichText
                    text: RichText.leadIn(panel.summary.bustedLead, "", panel.summary.bustedTail)
                    font: Fonts.textFont(14, Font.Normal)
                    color: Colors.ink
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: fontMetrics.height + 2.5
                    FontMetrics {
                        id: fontMetrics
                        font: Fonts.textFont(14, Font.Normal)
                    }
                }
                InkButton {
                    objectName: "showBustedButton"
                    visible: panel.summary.offersBusted
                    title: qsTr("Show the Busted ones")
                    size: 14
                    sidePadding: 16
                    centred: true
                    minimumHeight: 44
                    onClicked: panel.showBusted()
                }
            }
        }
    }

    Card {
        objectName: "zeroSnoopsCard"
        visible: panel.summary.busted === 0 && panel.summary.hasRows
        Layout.fillWidth: true
        fill: Colors.lime
        radius: 14
        line: Metrics.cardLine
        insetLeft: 14
        insetRight: 14
        insetTop: 12
        insetBottom: 12
        contentItem: Text {
            textFormat: Text.RichText
            text: RichText.leadIn(qsTr("Zero snoops."), "", panel.summary.zeroSnoopsTail)
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Zero snoops.") + panel.summary.zeroSnoopsTail
            font: Fonts.textFont(14, Font.Normal)
            color: Colors.ink
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: zeroMetrics.height + 2.5
            FontMetrics {
                id: zeroMetrics
                font: Fonts.textFont(14, Font.Normal)
            }
        }
    }
}
