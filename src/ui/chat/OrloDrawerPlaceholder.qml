import QtQuick
import Ovalin

// PLACEHOLDER until the interface kit's drawer lands: the store's conversations in a panel from the
// left; a tap on one opens it, a tap beside the panel closes it. Replaced by the kit's drawer, then
// deleted.
Item {
    id: root

    property QtObject store: null
    property var palette
    property string lang: "en"
    property bool isOpen: false

    signal closeRequested()

    objectName: "drawerPlaceholder"
    visible: root.isOpen || panel.x > -panel.width

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: root.isOpen ? 0.3 : 0
        Behavior on opacity { NumberAnimation { duration: 240 } }
        TapHandler {
            onTapped: root.closeRequested()
        }
    }
    Rectangle {
        id: panel
        width: Math.min(root.width * 0.82, 340)
        height: root.height
        x: root.isOpen ? 0 : -width
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        color: root.palette ? root.palette.bgElevated : "white"
        TapHandler {}
        ListView {
            anchors.fill: parent
            anchors.topMargin: 60
            clip: true
            model: root.store ? root.store.conversationsModel : null
            delegate: Item {
                required property string cid
                required property string title
                width: ListView.view.width
                height: 48
                Text {
                    x: 20
                    width: parent.width - 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: OrloKit.font("system", 15, root.store && root.store.activeCid === parent.cid ? Font.DemiBold : Font.Normal)
                    color: root.palette ? root.palette.textPrimary : "black"
                }
                TapHandler {
                    onTapped: {
                        root.store.selectConversation(parent.cid)
                        root.closeRequested()
                    }
                }
            }
        }
    }
}
