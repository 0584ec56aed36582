import QtQuick
import Ovalin

// The persona wordmark of the header bar: a light "Hey", the name "Orlo" in the brand gradient and the
// jewel, a four-pointed star whose colour tells what the assistant is doing (listening red, thinking
// amber, speaking the accent, muted while not connected), glowing, 4 points above the centre line.
Item {
    id: root

    // Fields, in order.
    property var palette: OrloKit.paletteFor("light")
    property bool connected: false
    property string serverState: "idle"
    property bool isRecording: false
    property bool isSpeaking: false

    readonly property color jewelColor: jewel.jewelColor

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        Text {
            objectName: "greetingWord"
            anchors.verticalCenter: parent.verticalCenter
            text: "Hey"
            textFormat: Text.PlainText
            font: OrloKit.font("rounded", 18, Font.Light)
            color: root.palette.isDark ? "#C8C0BD" : root.palette.textPrimary
        }

        OrloGradientTextItem {
            objectName: "personaWord"
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            height: implicitHeight
            text: "Orlo"
            font: OrloKit.font("rounded", 18.5, Font.DemiBold)
            colors: root.palette.brandGradientColors
        }

        // The jewel takes 11 x 11 in the row; its glow spills over.
        Item {
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -4
            width: jewel.starSize
            height: jewel.starSize

            OrloStarJewelItem {
                id: jewel
                objectName: "jewel"
                anchors.centerIn: parent
                width: implicitWidth
                height: implicitHeight
                palette: root.palette
                connected: root.connected
                serverState: root.serverState
                isRecording: root.isRecording
                isSpeaking: root.isSpeaking
            }
        }
    }
}
