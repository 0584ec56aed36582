import QtQuick
import Ovalin

// A card's title line: the symbol (left out when empty) in accentBlue, then the title.
Row {
    id: row

    property string title: ""
    property string icon: ""
    property var palette: OrloKit.paletteFor("light")

    spacing: 6

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: row.icon.length > 0
        text: OrloKit.symbol(row.icon)
        font: OrloKit.font("symbol", 12, Font.DemiBold)
        color: row.palette.accentBlue
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        font: OrloKit.font("system", 12.5, Font.Bold)
        color: row.palette.textSecondary
    }
}
