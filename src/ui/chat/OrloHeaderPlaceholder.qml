import QtQuick
import Ovalin

// PLACEHOLDER until the interface kit's header bar lands: the drawer button and the conversation's
// title with the link state, from the store. Replaced by the kit's header, then deleted.
Item {
    id: root

    property QtObject store: null
    property var palette
    property string lang: "en"

    signal openDrawer()

    objectName: "headerPlaceholder"
    implicitHeight: 60

    Text {
        id: menu
        objectName: "headerDrawerButton"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: OrloKit.symbol("line.3.horizontal")
        font: OrloKit.font("symbol", 24)
        color: root.palette ? root.palette.textPrimary : "black"
        TapHandler {
            onTapped: root.openDrawer()
        }
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 120
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.store ? root.store.activeTitle : ""
            font: OrloKit.font("system", 15, Font.DemiBold)
            color: root.palette ? root.palette.textPrimary : "black"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: !root.palette ? "gray" : (root.store && root.store.connected ? root.palette.accentGreen : root.palette.textMuted)
            }
            Text {
                textFormat: Text.PlainText
                text: root.store && root.store.prefs ? root.store.prefs.serverName : ""
                font: OrloKit.font("system", 11)
                color: root.palette ? root.palette.textMuted : "gray"
            }
        }
    }
}
