import QtQuick
import Ovalin

// One consent of the consent screen: a tick and two lines of text, green while given. A tap gives a
// light tap feedback and asks to flip it.
Rectangle {
    id: card

    property var palette: OrloKit.paletteFor("light")
    property string title: ""
    property string body: ""
    property bool checked: false

    signal tapped()

    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    implicitWidth: 358
    height: column.implicitHeight + 24
    radius: 12
    color: card.checked ? card.fade(card.palette.accentGreen, card.palette.isDark ? 0.12 : 0.08) : card.palette.bgCard
    border.color: card.checked ? card.fade(card.palette.accentGreen, 0.45) : card.palette.borderSubtle
    border.width: 1

    Text {
        id: tick
        x: 12
        y: 13
        text: OrloKit.symbol(card.checked ? "checkmark.circle.fill" : "circle")
        font: OrloKit.font("symbol", 21, Font.DemiBold)
        color: card.checked ? card.palette.accentGreen : card.palette.textMuted
    }
    Column {
        id: column
        x: tick.x + tick.width + 10
        y: 12
        width: card.width - x - 16
        spacing: 3
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.title
            color: card.palette.textPrimary
            font: OrloKit.font("system", 13, Font.Bold)
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.body
            color: card.palette.textSecondary
            font: OrloKit.font("system", 12)
        }
    }
    OrloPressable {
        name: card.title
        description: card.body
        role: Accessible.CheckBox
        checkable: true
        checked: card.checked
        onActivated: { OrloKit.lightImpact(); card.tapped() }
    }
}
