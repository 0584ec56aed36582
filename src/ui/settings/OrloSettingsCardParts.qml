import QtQuick
import Ovalin

// The pieces the settings cards and the sheets opened from them share: the card surface, a card's
// title line, a switch row, an action row, the sheet's navigation bar and a badge. Used as
// OrloSettingsCardParts.CardSurface { ... } and so on.
QtObject {
    // The settings card surface: 13 pt inside, a rounded card of radius 16 with a hairline border.
    component CardSurface: Rectangle {
        id: surface
        default property alias content: stack.data
        property var palette: OrloKit.paletteFor("light")
        property real spacing: 10

        implicitWidth: 360
        implicitHeight: stack.implicitHeight + 26
        radius: 16
        antialiasing: true
        color: surface.palette.bgCard
        border.width: 0.6
        border.color: surface.palette.borderSubtle

        Column {
            id: stack
            x: 13
            y: 13
            width: surface.width - 26
            spacing: surface.spacing
        }
    }

    // A card's title: the symbol (none for an empty name) and the title.
    component SectionTitle: Row {
        id: titleRow
        property var palette: OrloKit.paletteFor("light")
        property string title
        property string icon

        spacing: 6
        Text {
            visible: titleRow.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol(titleRow.icon)
            font: OrloKit.font("symbol", 12, Font.DemiBold)
            color: titleRow.palette.accentBlue
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: titleRow.title
            textFormat: Text.PlainText
            font: OrloKit.font("system", 12.5, Font.Bold)
            color: titleRow.palette.textSecondary
        }
    }

    // A switch with its title and optional subtitle. It shows `checked` and reports a flip through
    // toggled(newValue); the owner writes the setting, which flows back into `checked`.
    component ToggleRow: Item {
        id: toggle
        property var palette: OrloKit.paletteFor("light")
        property string title
        property string subtitle
        property bool checked: false
        property string switchName: ""

        signal toggled(bool value)

        implicitWidth: 320
        implicitHeight: Math.max(labels.implicitHeight, track.height) + 6

        Column {
            id: labels
            anchors.left: parent.left
            anchors.right: track.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: toggle.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: OrloKit.font("system", 13, Font.Medium)
                color: toggle.palette.textPrimary
            }
            Text {
                width: parent.width
                visible: toggle.subtitle.length > 0
                text: toggle.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: OrloKit.font("system", 11)
                color: toggle.palette.textMuted
            }
        }
        Rectangle {
            id: track
            objectName: toggle.switchName
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 46
            height: 28
            radius: 14
            antialiasing: true
            color: toggle.checked ? toggle.palette.accentBlue
                                  : (toggle.palette.isDark ? "#39393D" : "#E3E3E8")
            Rectangle {
                width: 24
                height: 24
                radius: 12
                antialiasing: true
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                border.width: 0.5
                border.color: "#1F000000"
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: toggle.toggled(!toggle.checked)
            }
        }
    }

    // A row that opens something: optional symbol, title, chevron; the whole row takes taps.
    component ActionRow: Item {
        id: action
        property var palette: OrloKit.paletteFor("light")
        property string title
        property string icon
        property color tint: action.palette.textSecondary

        signal tapped()

        implicitWidth: 320
        implicitHeight: Math.max(label.implicitHeight, 18) + 8

        Text {
            id: symbol
            visible: action.icon.length > 0
            width: visible ? 24 : 0
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: OrloKit.symbol(action.icon)
            font: OrloKit.font("symbol", 13.5, Font.DemiBold)
            color: action.tint
        }
        Text {
            id: label
            anchors.left: symbol.visible ? symbol.right : parent.left
            anchors.leftMargin: symbol.visible ? 10 : 0
            anchors.right: chevron.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: action.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 13, Font.Medium)
            color: action.palette.textPrimary
        }
        Text {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("chevron.right")
            font: OrloKit.font("symbol", 11, Font.DemiBold)
            color: action.palette.textMuted
        }
        MouseArea {
            anchors.fill: parent
            onClicked: action.tapped()
        }
    }

    // A sheet's bar: the inline title and the round close button on the trailing side.
    component SheetBar: Item {
        id: bar
        property var palette: OrloKit.paletteFor("light")
        property string title
        property string closeName: "sheetClose"

        signal closeTapped()

        implicitWidth: 360
        implicitHeight: 52

        Text {
            anchors.centerIn: parent
            width: parent.width - 120
            horizontalAlignment: Text.AlignHCenter
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 16, Font.DemiBold)
            color: bar.palette.textPrimary
        }
        Text {
            objectName: bar.closeName
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("xmark.circle.fill")
            font: OrloKit.font("symbol", 20)
            color: bar.palette.textMuted
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: {
                    OrloKit.lightImpact()
                    bar.closeTapped()
                }
            }
        }
    }

    // A small capsule label.
    component Badge: Rectangle {
        id: badge
        property var palette: OrloKit.paletteFor("light")
        property string text
        property color textColor: badge.palette.textSecondary
        property bool monospaced: false

        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: height / 2
        antialiasing: true
        color: badge.palette.badgeBg
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.text
            textFormat: Text.PlainText
            font: badge.monospaced ? OrloKit.font("DejaVu Sans Mono", 10.5, Font.Bold)
                                   : OrloKit.font("system", 10.5, Font.Bold)
            color: badge.textColor
        }
    }

    // One choice of the brain card: a filled tick when selected, else an empty circle, and the title.
    component BrainOption: Rectangle {
        id: brainRow
        property var palette: OrloKit.paletteFor("light")
        property string title
        property bool selected: false

        signal tapped()

        implicitWidth: 320
        implicitHeight: Math.max(brainMark.implicitHeight, brainLabel.implicitHeight) + 16
        radius: 10
        antialiasing: true
        color: brainRow.selected ? Qt.rgba(brainRow.palette.accentBlue.r, brainRow.palette.accentBlue.g,
                                           brainRow.palette.accentBlue.b, 0.12)
                                 : brainRow.palette.bgPrimary
        border.width: 1
        border.color: brainRow.selected ? Qt.rgba(brainRow.palette.accentBlue.r, brainRow.palette.accentBlue.g,
                                                  brainRow.palette.accentBlue.b, 0.4)
                                        : brainRow.palette.borderSubtle
        Text {
            id: brainMark
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol(brainRow.selected ? "checkmark.circle.fill" : "circle")
            font: OrloKit.font("symbol", 14, Font.DemiBold)
            color: brainRow.selected ? brainRow.palette.accentBlue : brainRow.palette.textMuted
        }
        Text {
            id: brainLabel
            anchors.left: brainMark.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: brainRow.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 12.5, brainRow.selected ? Font.DemiBold : Font.Medium)
            color: brainRow.selected ? brainRow.palette.textPrimary : brainRow.palette.textSecondary
        }
        MouseArea {
            anchors.fill: parent
            onClicked: brainRow.tapped()
        }
    }
}
