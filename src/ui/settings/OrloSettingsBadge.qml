import QtQuick
import Ovalin

// A small bold label on a capsule, badgeBg unless the caller sets `color` (the hub's PC, device
// badges, the lock state, the voice quota, the active PC). Given less than its natural width, the
// text is cut with an ellipsis.
Rectangle {
    id: badge

    property var palette: OrloKit.paletteFor("light")
    property string text: ""
    property color textColor: badge.palette.textSecondary
    property bool monospaced: false
    property real fontSize: 10.5
    property real horizontalPadding: 6
    property real verticalPadding: 2

    implicitWidth: label.implicitWidth + 2 * badge.horizontalPadding
    implicitHeight: label.implicitHeight + 2 * badge.verticalPadding
    radius: height / 2
    antialiasing: true
    color: badge.palette.badgeBg

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, badge.width - 2 * badge.horizontalPadding)
        text: badge.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: OrloKit.font(badge.monospaced ? "DejaVu Sans Mono" : "system", badge.fontSize, Font.Bold)
        color: badge.textColor
    }
}
