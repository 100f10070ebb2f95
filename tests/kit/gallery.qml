// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit

// Every component of the kit in every state it has, on a window background.
Rectangle {
    id: gallery

    width: 900
    height: 770
    color: Colors.lavender

    component Caption: Text {
        font: Fonts.textFont(11, Font.Medium)
        color: Colors.muted
    }

    Column {
        x: 24
        y: 20
        spacing: 18

        SectionLabel { objectName: "sectionLabel"; title: "Section label ß" }

        Row {
            spacing: 28
            // A plain card with a known geometry: radius 12, border 3, shadow 6.
            Card {
                objectName: "probeCard"
                width: 120
                height: 60
                fill: Colors.paper
                radius: 12
                line: Metrics.cardLine
                shadow: 6
                contentItem: Caption { text: "card 3 / 6"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
            SensorTag { objectName: "tagMic"; sensor: "mic"; vertical: 4; horizontal: 8 }
            SensorTag { objectName: "tagCamera"; sensor: "camera"; vertical: 4; horizontal: 8 }
            SensorTag { objectName: "tagNetwork"; sensor: "network"; vertical: 4; horizontal: 8 }
            StateTag { title: "On" }
            BustedSticker { objectName: "busted" }
            Item {
                width: 60
                height: 20
                BustedSticker { objectName: "bustedUnrotated"; rotation: 0; visible: false }
            }
        }

        Row {
            spacing: 28
            Sticker {
                objectName: "sticker"
                width: 300
                title: "Caught on camera"
                subtitle: "Zoom used your camera while you were away."
            }
            StatTile { width: 140; value: "12"; caption: "uses today"; size: 28; radius: 14; gap: 2; fill: Colors.paper }
            StatTile { width: 140; value: "3"; caption: "busted"; size: 28; radius: 14; gap: 2; fill: Colors.orange }
        }

        Row {
            spacing: 28
            AppMark { objectName: "appMark" }
            HeroMark { objectName: "heroMark" }
            AppIcon { objectName: "appIcon47"; bundleID: "?"; size: 47 }
            AppIcon { objectName: "appIcon48"; bundleID: "?"; size: 48 }
            AppIcon { objectName: "appIconReal"; bundleID: "org.example.icon"; size: 48 }
            IconBadge { systemName: "bell" }
            IconBadge { systemName: "globe" }
            IconBadge { systemName: "power" }
            IconBadge { systemName: "eyes" }
            IconBadge { systemName: "arrow.down.circle" }
        }

        Row {
            spacing: 20
            SegmentedPicker {
                objectName: "pickerSelected"
                label: "Period"
                options: [{ value: "day", title: "Day" }, { value: "week", title: "Week" }, { value: "month", title: "Month" }]
                selection: "week"
            }
            SegmentedPicker {
                objectName: "pickerUnknown"
                label: "Period"
                options: [{ value: "day", title: "Day" }, { value: "week", title: "Week" }]
                selection: "year"
            }
            InkSwitch { objectName: "switchOn"; text: "On"; checked: true }
            InkSwitch { objectName: "switchOff"; text: "Off"; checked: false }
            InkSwitch { objectName: "switchDisabled"; text: "Disabled"; checked: true; enabled: false }
            CloseButton { objectName: "closeButton" }
        }

        SegmentedPicker {
            objectName: "pickerFill"
            width: 460
            label: "Range"
            fill: true
            options: [{ value: 1, title: "1 day" }, { value: 7, title: "7 days" }, { value: 30, title: "30 days" }]
            selection: 1
        }

        RowLayout {
            width: 700
            spacing: 16
            ButtonFace { objectName: "actionPrimary"; title: "Keep an eye"; primary: true; wide: true; size: 16; minimumHeight: 54; radius: 14 }
            ButtonFace { objectName: "actionSecondary"; title: "Let it slide"; primary: false; wide: true; size: 16; minimumHeight: 54; radius: 14 }
            ButtonFace { title: "Export"; primary: true }
            ButtonFace { title: "Clear"; primary: false }
        }

        Row {
            spacing: 28
            Rectangle {
                width: 220
                height: 150
                color: Colors.paper
                GutterScrollView {
                    objectName: "scrollLegacy"
                    anchors.fill: parent
                    gutter: 14
                    overlayScrollBar: false
                    Column {
                        spacing: 6
                        Repeater {
                            model: 12
                            Text { text: "Legacy row " + index; font: Fonts.textFont(13, Font.Normal); color: Colors.softInk }
                        }
                    }
                }
            }
            Rectangle {
                width: 220
                height: 150
                color: Colors.paper
                GutterScrollView {
                    objectName: "scrollOverlay"
                    anchors.fill: parent
                    gutter: 14
                    Column {
                        spacing: 6
                        Repeater {
                            model: 12
                            Text { text: "Overlay row " + index; font: Fonts.textFont(13, Font.Normal); color: Colors.softInk }
                        }
                    }
                }
            }
            Column {
                spacing: 6
                Caption { text: "Display font 22:" }
                Text { text: "Archivo Black"; font: Fonts.displayFont(22); color: Colors.ink }
                Caption { text: "Text font 14 regular / medium / bold:" }
                Text { text: "Space Grotesk"; font: Fonts.textFont(14, Font.Normal); color: Colors.softInk }
                Text { text: "Space Grotesk"; font: Fonts.textFont(14, Font.Medium); color: Colors.softInk }
                Text { text: "Space Grotesk"; font: Fonts.textFont(14, Font.Bold); color: Colors.softInk }
            }
            // The small mark magnified, to see its drawing.
            Item {
                width: 160
                height: 160
                AppMark { scale: 4; transformOrigin: Item.TopLeft }
            }
        }
    }

    CardBorder {}
}
