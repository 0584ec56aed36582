import QtQuick
import Ovalin

// The surface every card of the settings sheet sits on: 13 pt inside, full width, a rounded rectangle
// of radius 16 in bgCard with a 0.6 pt border in borderSubtle. Children stack from the top, leading.
//
//   OrloSettingsCard { palette: root.palette; spacing: 10; OrloSettingsSectionTitle { ... } ... }
Rectangle {
    id: card

    property var palette: OrloKit.paletteFor("light")
    property alias spacing: column.spacing
    default property alias content: column.data

    implicitWidth: 358
    implicitHeight: column.implicitHeight + 26
    radius: 16
    antialiasing: true
    color: card.palette.bgCard
    border.width: 0.6
    border.color: card.palette.borderSubtle

    Column {
        id: column
        x: 13
        y: 13
        width: card.width - 26
        spacing: 10
    }
}
