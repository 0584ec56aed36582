import QtQuick
import Ovalin

// The personal-voice sheet's amber warning card: a title and a message beside a warning sign.
Rectangle {
    id: card

    property var palette: OrloKit.paletteFor("light")
    property string title: ""
    property string message: ""

    implicitWidth: 358
    implicitHeight: column.implicitHeight + 26
    radius: 13
    color: Qt.rgba(card.palette.accentAmber.r, card.palette.accentAmber.g, card.palette.accentAmber.b,
                   card.palette.isDark ? 0.14 : 0.10)
    border.color: Qt.rgba(card.palette.accentAmber.r, card.palette.accentAmber.g, card.palette.accentAmber.b, 0.35)
    border.width: 1

    Text {
        id: icon
        x: 13
        y: 14
        text: OrloKit.symbol("exclamationmark.triangle.fill")
        font: OrloKit.font("symbol", 16)
        color: card.palette.accentAmber
    }
    Column {
        id: column
        x: icon.x + icon.width + 10
        y: 13
        width: card.width - x - 13
        spacing: 3
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.title
            textFormat: Text.PlainText
            color: card.palette.textPrimary
            font: OrloKit.font("system", 13, Font.Bold)
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.message
            textFormat: Text.PlainText
            color: card.palette.textSecondary
            font: OrloKit.font("system", 12)
        }
    }
}
