// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.Settings

// The onboarding page: what Kivimo is, what it still needs, the learning
// week while it lasts, and "Start watching".
Item {
    id: view

    required property WelcomeModel model
    property real titleBar: 0

    readonly property real margin: 31

    implicitWidth: 540

    // The keyboard starts at the window's first control: a row's button or
    // switch, or "Start watching" when the rows hold none. The rows are read
    // again as the window opens; should the control picked turn into a plain
    // tag, the keyboard moves on to the first control left.
    function focusFirstControl() {
        const first = watchRows.firstControl();
        (first ? first : start).forceActiveFocus();
    }
    Component.onCompleted: Qt.callLater(focusFirstControl)
    Connections {
        target: view.Window.window
        function onVisibleChanged() {
            if (view.Window.window && view.Window.window.visible)
                Qt.callLater(view.focusFirstControl);
        }
    }
    Connections {
        target: view.model.watchRows
        function onDataChanged() {
            const focused = view.Window.activeFocusItem;
            if (!focused || !focused.visible || !focused.enabled)
                Qt.callLater(view.focusFirstControl);
        }
    }
    implicitHeight: page.y + page.implicitHeight + margin

    ColumnLayout {
        id: page
        x: view.margin
        y: WindowChrome.topPadding(view.margin, Math.max(0, view.titleBar))
        width: view.width - 2 * view.margin
        spacing: 0

        RowLayout {
            spacing: 14
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                SectionLabel {
                    title: qsTr("Welcome to Kivimo")
                    Layout.fillWidth: true
                }
                Column {
                    Layout.fillWidth: true
                    topPadding: 3
                    spacing: -6
                    Accessible.role: Accessible.Heading
                    Accessible.name: qsTr("Let's catch") + " " + qsTr("some snoops.")
                    Text {
                        text: qsTr("Let's catch")
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(44)
                        color: Colors.ink
                        Accessible.ignored: true
                    }
                    Text {
                        text: qsTr("some snoops.")
                        textFormat: Text.PlainText
                        font: Fonts.displayFont(44)
                        color: Colors.ink
                        Accessible.ignored: true
                    }
                }
            }
            HeroMark {
                rotation: 3
                Layout.alignment: Qt.AlignTop
                Layout.rightMargin: 6
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: qsTr("Kivimo keeps a private log of every app that uses your mic, camera and network, and calls out the sneaky stuff. None of it leaves this Mac.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            font: Fonts.textFont(15, Font.Normal)
            color: Colors.softInk
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: introMetrics.lineSpacing + 2
            FontMetrics {
                id: introMetrics
                font: Fonts.textFont(15, Font.Normal)
            }
        }

        SectionLabel {
            objectName: "welcomeSection"
            title: view.model.sectionTitle
            Layout.topMargin: 24
            Layout.bottomMargin: 10
        }

        WatchRowsView {
            id: watchRows
            objectName: "watchRows"
            Layout.fillWidth: true
            rows: view.model.watchRows
        }

        Sticker {
            objectName: "learningSticker"
            visible: view.model.learning
            Layout.fillWidth: true
            Layout.topMargin: 24
            title: view.model.learningTitle
            subtitle: view.model.learningSubtitle
        }

        InkButton {
            id: start
            objectName: "startWatching"
            Layout.fillWidth: true
            Layout.topMargin: 24
            title: qsTr("Start watching")
            primary: true
            wide: true
            size: 15
            radius: 14
            onClicked: view.model.startWatching()

            // The window's default action.
            Shortcut {
                sequences: ["Return", "Enter"]
                onActivated: start.clicked()
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: qsTr("It starts with your Mac, so nothing slips by overnight.\nFind it in the menu bar: look for the eyes.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            font: Fonts.textFont(13, Font.Normal)
            color: Colors.softInk
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
