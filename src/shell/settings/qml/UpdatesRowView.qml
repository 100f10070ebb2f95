// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Kivimo.Kit
import Kivimo.Settings

// The Settings row for software updates.
Card {
    id: card

    required property UpdatesRowModel row
    // While a question is asked over the window, the row takes no press, also
    // not a screen reader's, which still finds it behind it.
    property bool held: false

    fill: Colors.paper
    radius: 14
    line: Metrics.cardLine
    insetLeft: 14
    insetRight: 14
    insetTop: 10
    insetBottom: 10
    innerMinimumHeight: 64

    contentItem: RowLayout {
        spacing: 12

        IconBadge {
            systemName: "arrow.down.circle"
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Updates") + ", " + card.row.detail

                Text {
                    text: qsTr("Updates")
                    textFormat: Text.PlainText
                    font: Fonts.textFont(16, Font.Bold)
                    color: Colors.ink
                    Accessible.ignored: true
                }
                Text {
                    objectName: "updatesDetail"
                    text: card.row.detail
                    textFormat: Text.PlainText
                    font: Fonts.textFont(13, Font.Normal)
                    color: Colors.softInk
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Accessible.ignored: true
                }
            }

            InkButton {
                objectName: "checkNow"
                visible: card.row.isOn
                title: qsTr("Check now")
                hint: qsTr("Looks for a newer version of Kivimo")
                onClicked: {
                    if (!card.held)
                        card.row.checkNow();
                }
            }
        }

        InkSwitch {
            objectName: "dailySwitch"
            Layout.alignment: Qt.AlignVCenter
            checkable: false
            checked: card.row.daily
            enabled: card.row.isOn
            text: qsTr("Check for updates every day")
            onClicked: {
                if (!card.held)
                    card.row.setDaily(!checked);
            }
        }
    }
}
