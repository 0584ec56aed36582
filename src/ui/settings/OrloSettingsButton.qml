import QtQuick
import Ovalin

// A filled button of the settings cards: its title centred on a rounded rectangle; dimmed and deaf
// while disabled.
Rectangle {
    id: button

    property string title: ""
    property color ink: "white"
    property int weight: Font.Bold
    property real fontSize: 12
    property var palette: OrloKit.paletteFor("light")
    property bool active: true

    signal tapped()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 16
    radius: 9
    antialiasing: true
    opacity: button.active ? 1 : 0.5

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 12)
        horizontalAlignment: Text.AlignHCenter
        text: button.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: OrloKit.font("system", button.fontSize, button.weight)
        color: button.ink
    }
    OrloPressable {
        enabled: button.active
        name: button.title
        onActivated: button.tapped()
    }
}
