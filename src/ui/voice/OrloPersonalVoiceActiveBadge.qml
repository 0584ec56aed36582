import QtQuick
import Ovalin

// The "Active" capsule beside the name of the voice the assistant speaks with.
Rectangle {
    id: badge

    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"

    width: label.implicitWidth + 14
    height: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(badge.palette.accentGreen.r, badge.palette.accentGreen.g, badge.palette.accentGreen.b, 0.16)
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.lang.trim().toLowerCase().startsWith("vi") ? "Đang dùng" : "Active"
        color: badge.palette.accentGreen
        font: OrloKit.font("system", 10, Font.Bold)
    }
}
