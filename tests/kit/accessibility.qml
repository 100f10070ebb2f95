// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Templates as T
import Kivimo.Kit

// The kit's controls as the windows use them, to read them as the
// accessibility bus does. A switch whose value the system holds, a disabled
// one, a picker with a period already in force, the kit's Close, a button
// built by a caller on a kit label, a menu and a heading.
Window {
    id: window

    property bool systemOn: false
    property bool canExport: true
    property string period: "week"
    property int switchRequests: 0
    property int closes: 0
    property int exports: 0
    property int settingsChoices: 0

    // The system's answer to a switch's request comes a moment later.
    onSwitchRequestsChanged: systemAnswer.restart()

    objectName: "accessibilityWindow"
    title: "Kit accessibility"
    width: 460
    height: 300
    color: Colors.lavender

    Timer {
        id: systemAnswer
        interval: 100
        onTriggered: window.systemOn = !window.systemOn
    }

    Column {
        x: 14
        y: 14
        spacing: 12

        SectionLabel {
            objectName: "heading"
            text: "History"
        }
        // What the controls have done, for a reader on the bus to check.
        Text {
            objectName: "record"
            text: "requests " + window.switchRequests + ", closes " + window.closes + ", exports "
                + window.exports + ", settings " + window.settingsChoices
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            spacing: 14
            InkSwitch {
                objectName: "systemSwitch"
                checkable: false
                checked: window.systemOn
                text: "Watch the network"
                onClicked: window.switchRequests += 1
            }
            InkSwitch {
                objectName: "lockedSwitch"
                checked: true
                enabled: false
                text: "Open at login"
            }
            CloseButton {
                objectName: "close"
                onClicked: window.closes += 1
            }
        }
        SegmentedPicker {
            objectName: "picker"
            label: "Keep history for"
            options: [{ value: "day", title: "1 day" }, { value: "week", title: "7 days" },
                      { value: "month", title: "30 days" }]
            selection: window.period
            onPicked: value => window.period = value
        }
        Row {
            spacing: 14
            StatTile {
                objectName: "tile"
                value: "3"
                caption: "used the mic"
                Accessible.description: "Counted since midnight"
            }
            // Combined by its caller into an element of its own.
            SensorTag {
                objectName: "hiddenTag"
                sensor: "mic"
                Accessible.ignored: true
            }
            InkButton {
                id: exportButton
                objectName: "exportButton"
                implicitWidth: 160
                enabled: window.canExport
                title: "Export CSV"
                hint: "Saves the rows on screen as a spreadsheet file"
                wide: true
                size: 14
                minimumHeight: 40
                radius: 0
                onClicked: window.exports += 1
            }
            T.AbstractButton {
                id: menuButton
                objectName: "menuButton"
                implicitWidth: 44
                implicitHeight: 44
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Settings"
                onClicked: menu.open()
                contentItem: Card {
                    radius: 12
                    line: 2
                }
                T.Menu {
                    id: menu
                    objectName: "menu"
                    y: menuButton.height
                    implicitWidth: 150
                    implicitHeight: contentItem.implicitHeight
                    contentItem: ListView {
                        implicitHeight: contentHeight
                        model: menu.contentModel
                        interactive: false
                    }
                    T.MenuItem {
                        objectName: "settingsItem"
                        // Offscreen has no bus to switch Qt's accessibility
                        // on, which is what exposes a menu item undeclared.
                        Accessible.name: text
                        text: "Settings…"
                        implicitWidth: 150
                        implicitHeight: 30
                        onTriggered: window.settingsChoices += 1
                    }
                }
            }
        }
    }
}
