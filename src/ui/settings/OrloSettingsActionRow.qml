import QtQuick
import Ovalin

// A row that starts an action or leads elsewhere: its symbol in the tint, centred in a 24 pt column
// (left out for an empty name), the title and a chevron. The whole row takes taps.
Item {
    id: row

    property string title: ""
    property string icon: ""
    property color tint: row.palette.accentBlue
    property var palette: OrloKit.paletteFor("light")

    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(symbol.visible ? symbol.implicitHeight : 0, label.implicitHeight,
                             chevron.implicitHeight) + 8

    Text {
        id: symbol
        visible: row.icon.length > 0
        width: visible ? 24 : 0
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: OrloKit.symbol(row.icon)
        font: OrloKit.font("symbol", 13.5, Font.DemiBold)
        color: row.tint
    }
    Text {
        id: label
        anchors.left: symbol.right
        anchors.leftMargin: symbol.visible ? 10 : 0
        anchors.right: chevron.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: OrloKit.font("system", 13, Font.Medium)
        color: row.palette.textPrimary
    }
    Text {
        id: chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: OrloKit.symbol("chevron.right")
        font: OrloKit.font("symbol", 11, Font.DemiBold)
        color: row.palette.textMuted
    }
    OrloPressable {
        name: row.title
        onActivated: row.tapped()
    }
}
