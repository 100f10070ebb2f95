// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kivimo.Kit
import Kivimo.TimelineWindow
import Kivimo.TimelinePanels

// The "timeline" window: the ink title strip over the sidebar, the list and
// the right-hand panel.
FramedWindow {
    id: window

    required property TimelineWindowModel model
    // The right-hand panel for a picked row and for a picked app. Each is
    // built afresh for another row or app and fills the 337-wide column.
    property Component eventPanel: Component {
        EventPanel {
            objectName: "eventPanel"
            model: window.model.eventPanel
        }
    }
    property Component profilePanel: Component {
        ProfilePanel {
            objectName: "profilePanel"
            model: window.model.profilePanel
        }
    }

    // The title strip: Linux windows here have no title bar of their own.
    readonly property real stripHeight: Math.max(28, window.titleBar)

    title: "Kivimo — Timeline"
    width: 1280
    height: 800
    minimumWidth: 1080
    minimumHeight: 600
    color: Colors.paper

    onVisibleChanged: model.active = visible
    Component.onCompleted: model.active = visible

    Rectangle {
        id: strip
        width: parent.width
        height: window.stripHeight
        color: Colors.ink
        Text {
            anchors.centerIn: parent
            text: window.title
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            font: Fonts.textFont(14, Font.Bold)
            color: "white"
        }
    }

    RowLayout {
        id: columns
        x: Metrics.frameLine
        y: strip.height
        width: parent.width - 2 * Metrics.frameLine
        height: parent.height - strip.height - Metrics.frameLine
        spacing: 0

        // Sidebar
        ColumnLayout {
            objectName: "sidebar"
            Layout.preferredWidth: 237
            Layout.maximumWidth: 237
            Layout.fillHeight: true
            spacing: 6

            Repeater {
                model: window.model.filters
                onItemAdded: (index, item) => item.focus = index === 0
                SidebarButton {
                    required property string filter
                    required property int kind
                    required title
                    required symbol
                    required count
                    required selected
                    required badge
                    objectName: "filter_" + filter
                    counted: window.model.texts.loaded
                    Layout.topMargin: kind === TimelineFilter.All ? 23 : 0
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.fillWidth: true
                    onClicked: window.model.filter = kind
                }
            }
            SectionLabel {
                title: qsTr("Apps")
                Layout.topMargin: 18
                Layout.bottomMargin: 4
                Layout.leftMargin: 16 + 12
            }
            GutterScrollView {
                id: appScroll
                gutter: 16
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 0
                Layout.maximumHeight: appColumn.implicitHeight + 6
                Layout.preferredHeight: appColumn.implicitHeight + 6
                content: Item {
                    implicitHeight: appColumn.implicitHeight + 6
                    ColumnLayout {
                        id: appColumn
                        y: 3
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: window.model.apps
                            SidebarButton {
                                required bundleID
                                required property string name
                                required count
                                required selected
                                title: name
                                titleSize: 14
                                weight: Font.Normal
                                mutedCount: true
                                hint: selected ? qsTr("Shows every app again") : qsTr("Shows only this app")
                                Layout.fillWidth: true
                                onClicked: window.model.togglePickedApp(bundleID, name)
                            }
                        }
                    }
                }
            }
            InkButton {
                id: exportButton
                objectName: "exportButton"
                Layout.fillWidth: true
                Layout.leftMargin: 13
                Layout.rightMargin: 13
                Layout.topMargin: 10
                Layout.bottomMargin: 16
                implicitWidth: implicitContentWidth
                enabled: window.model.csvExport.enabled
                opacity: enabled ? 1 : 0.35
                title: qsTr("Export CSV")
                hint: qsTr("Saves the rows on screen as a spreadsheet file")
                wide: true
                size: 14
                minimumHeight: 44
                onClicked: window.model.csvExport.start()
            }
            Item {
                Layout.fillHeight: true
                Layout.preferredHeight: 0
                Layout.minimumHeight: 0
            }
        }

        Rectangle {
            Layout.preferredWidth: 3
            Layout.fillHeight: true
            color: Colors.ink
        }

        // Middle column
        Rectangle {
            id: middle
            objectName: "middleColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Colors.lavender

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 24
                spacing: 16

                Item {
                    id: header
                    objectName: "header"
                    readonly property real available: middle.width - 2 * 28
                    readonly property bool wide: TimelineLayout.headerFitsWide(available, titleBlock.implicitWidth,
                                                                               pickerRow.implicitWidth)
                    Layout.fillWidth: true
                    Layout.leftMargin: 28
                    Layout.rightMargin: 28
                    implicitHeight: wide ? Math.max(titleBlock.implicitHeight, pickerRow.implicitHeight)
                                         : titleBlock.implicitHeight + 12 + pickerRow.implicitHeight

                    RowLayout {
                        id: titleBlock
                        y: header.wide ? (header.height - height) / 2 : 0
                        spacing: 14
                        Text {
                            text: window.model.texts.heading
                            textFormat: Text.PlainText
                            font: Fonts.displayFont(32)
                            color: Colors.ink
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "dateLine"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: window.model.texts.dateLine
                            textFormat: Text.PlainText
                            font: Fonts.textFont(15, Font.Normal)
                            color: Colors.muted
                        }
                    }
                    RowLayout {
                        id: pickerRow
                        objectName: "pickerRow"
                        x: header.wide ? header.width - width : 0
                        y: header.wide ? (header.height - height) / 2 : titleBlock.implicitHeight + 12
                        spacing: 14
                        SegmentedPicker {
                            label: qsTr("Range")
                            options: [
                                { value: TimelineRange.Day, title: qsTr("Day") },
                                { value: TimelineRange.Week, title: qsTr("Week") },
                                { value: TimelineRange.Month, title: qsTr("Month") }
                            ]
                            selection: window.model.range
                            onPicked: value => window.model.range = value
                        }
                        SearchField {
                            objectName: "searchField"
                            text: window.model.search
                            onEdited: text => window.model.search = text
                        }
                    }
                }

                // The picked app's chip and the count beside it. However long
                // the name, the line keeps to the column: the name gives way.
                RowLayout {
                    id: pickedLine
                    objectName: "pickedAppLine"
                    visible: window.model.hasPickedApp
                    Layout.fillWidth: true
                    Layout.leftMargin: 28
                    Layout.rightMargin: 28
                    spacing: 10
                    Card {
                        objectName: "pickedAppChip"
                        fill: Colors.lime
                        radius: 12
                        line: Metrics.cardLine
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: Math.min(implicitWidth, Math.max(0, pickedLine.width - pickedCount.implicitWidth
                                                                              - 2 * pickedLine.spacing))
                        insetLeft: 10
                        insetRight: 1
                        innerMinimumHeight: 30
                        contentItem: Item {
                            implicitWidth: chip.implicitWidth
                            implicitHeight: chip.implicitHeight
                            RowLayout {
                                id: chip
                                width: Math.min(implicitWidth, parent.width)
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                AppIcon {
                                    bundleID: window.model.pickedAppBundleID
                                    size: 18
                                }
                                Text {
                                    objectName: "pickedAppName"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: qsTr("Just ") + window.model.pickedAppName
                                    textFormat: Text.PlainText
                                    font: Fonts.textFont(14, Font.Bold)
                                    color: Colors.ink
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    // Whole pixels: the layouts place items on the
                                    // pixel grid, and a fraction rounded away would
                                    // cut a name that fits.
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    Layout.preferredWidth: Math.ceil(implicitWidth)
                                    Layout.maximumWidth: Math.ceil(implicitWidth)
                                }
                                T.AbstractButton {
                                    id: showAllButton
                                    implicitWidth: 28
                                    implicitHeight: 28
                                    Accessible.role: Accessible.Button
                                    Accessible.name: qsTr("Show all apps")
                                    onClicked: window.model.clearPickedApp()
                                    FocusRing {
                                        visible: showAllButton.visualFocus
                                        cornerRadius: 14
                                        gap: -2
                                    }
                                    contentItem: Item {
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            name: "xmark"
                                            size: 11
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        id: pickedCount
                        objectName: "pickedAppCount"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: window.model.texts.pickedAppCount
                        textFormat: Text.PlainText
                        font: Fonts.textFont(14, Font.Normal)
                        color: Colors.muted
                        maximumLineCount: 1
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                ListView {
                    id: list
                    objectName: "timelineList"
                    visible: window.model.texts.visibleCount > 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: window.model.list
                    spacing: 8
                    bottomMargin: 24
                    reuseItems: true
                    section.property: "group"
                    section.criteria: ViewSection.FullString
                    section.delegate: Item {
                        required property string section
                        width: list.width
                        implicitHeight: sectionLabel.implicitHeight + 4 + 8 + 8
                        SectionLabel {
                            id: sectionLabel
                            x: 28
                            y: 8 + 4
                            title: parent.section
                        }
                    }
                    delegate: EventRow {
                        required property string rowId
                        required time
                        required bundleID
                        required name
                        required detail
                        required nameFirst
                        required sensors
                        required flagged
                        required selected
                        x: 28
                        width: list.width - 2 * 28
                        onClicked: window.model.toggleRow(rowId)
                    }
                    T.ScrollBar.vertical: SlimScrollBar {
                        parent: list
                        x: list.width - width
                        y: 0
                        height: list.height
                    }

                    // When most rows change the list starts over; it finds
                    // the row that was at its top again and stays there. A
                    // short list that could not keep that row at its top
                    // (a search) remembers it, until the user scrolls, for
                    // the list that comes back when the search is cleared.
                    property string topRow: ""
                    property real topOffset: 0
                    onMovementStarted: topRow = ""
                    Connections {
                        target: window.model.list
                        function onModelAboutToBeReset() {
                            if (list.contentY <= list.originY)
                                return;
                            list.topRow = "";
                            for (let y = 0; y < 200; y += 20) {
                                const index = list.indexAt(list.width / 2, list.contentY + y);
                                const item = index < 0 ? null : list.itemAtIndex(index);
                                if (!item)
                                    continue;
                                list.topRow = window.model.list.rowAt(index);
                                list.topOffset = item.y - list.contentY;
                                return;
                            }
                        }
                        // After the view has taken the reset in.
                        function onModelReset() { Qt.callLater(list.restoreTop); }
                    }
                    function restoreTop() {
                        const index = topRow === "" ? -1 : window.model.list.indexOfRow(topRow);
                        if (index < 0)
                            return;
                        forceLayout();
                        positionViewAtIndex(index, ListView.Beginning);
                        const item = itemAtIndex(index);
                        if (item)
                            contentY = item.y - topOffset;
                    }
                }

                ColumnLayout {
                    // Nothing is said about rows that have not loaded yet.
                    visible: window.model.texts.loaded && window.model.texts.visibleCount === 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Sticker {
                        objectName: "emptyState"
                        title: window.model.texts.emptyTitle
                        subtitle: window.model.texts.emptyMessage
                        Layout.topMargin: 8
                        Layout.leftMargin: 28
                        Layout.rightMargin: 28
                        Layout.maximumWidth: 520
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 3
            Layout.fillHeight: true
            color: Colors.ink
        }

        // Right-hand panel
        Item {
            id: side
            objectName: "sidePanel"
            Layout.preferredWidth: 337
            Layout.maximumWidth: 337
            Layout.fillHeight: true

            readonly property int kind: window.model.sidePanel
            readonly property string panelKey: kind === SidePanel.Event ? "event/" + window.model.selectedRowId
                : kind === SidePanel.Profile ? "profile/" + window.model.pickedAppBundleID : "summary"

            GutterScrollView {
                anchors.fill: parent
                visible: side.kind === SidePanel.Summary && window.model.texts.loaded
                gutter: 24
                content: Item {
                    implicitHeight: summaryPanel.implicitHeight + 2 * 24
                    SummaryPanel {
                        id: summaryPanel
                        objectName: "summaryPanel"
                        y: 24
                        width: parent.width
                        summary: window.model.summary
                        onPickApp: (bundleID, name) => window.model.pickApp(bundleID, name)
                        onShowBusted: window.model.filter = TimelineFilter.Busted
                    }
                }
            }

            Loader {
                id: panelLoader
                objectName: "panelSlot"
                anchors.fill: parent
                visible: side.kind !== SidePanel.Summary
            }

            function rebuild() {
                panelLoader.sourceComponent = null;
                if (kind === SidePanel.Event)
                    panelLoader.sourceComponent = window.eventPanel;
                else if (kind === SidePanel.Profile)
                    panelLoader.sourceComponent = window.profilePanel;
            }
            // In a turn of its own: a picked app or row also changes the
            // list, and both in one turn would hold the window too long.
            onPanelKeyChanged: Qt.callLater(rebuild)
            Component.onCompleted: rebuild()
            Connections {
                target: window
                function onEventPanelChanged() { side.rebuild(); }
                function onProfilePanelChanged() { side.rebuild(); }
            }
        }
    }

    property var exportFailure: null
    Connections {
        target: window.model.csvExport
        function onFailed(error) {
            if (!window.exportFailure)
                window.exportFailure = Qt.createComponent(Qt.resolvedUrl("ExportFailure.qml")).createObject(window);
            window.exportFailure.text = error;
            window.exportFailure.open();
        }
    }
}
