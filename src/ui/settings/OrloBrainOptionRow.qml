import QtQuick
import Ovalin

// One choice of a card's option list: a filled tick when selected, else an empty circle, and the title.
Rectangle {
    id: row

    property string title: ""
    property bool selected: false
    property var palette: OrloKit.paletteFor("light")

    signal tapped()

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    implicitWidth: 320
    implicitHeight: Math.max(mark.implicitHeight, label.implicitHeight) + 16
    radius: 10
    antialiasing: true
    color: row.selected ? row.tint(row.palette.accentBlue, 0.12) : row.palette.bgPrimary
    border.width: 1
    border.color: row.selected ? row.tint(row.palette.accentBlue, 0.4) : row.palette.borderSubtle

    Row {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 20
        spacing: 8
        Text {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol(row.selected ? "checkmark.circle.fill" : "circle")
            font: OrloKit.font("symbol", 14, Font.DemiBold)
            color: row.selected ? row.palette.accentBlue : row.palette.textMuted
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - mark.width - 8
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 12.5, row.selected ? Font.DemiBold : Font.Medium)
            color: row.selected ? row.palette.textPrimary : row.palette.textSecondary
        }
    }
    OrloPressable {
        name: row.title
        role: Accessible.RadioButton
        checkable: true
        checked: row.selected
        onActivated: row.tapped()
    }
}
