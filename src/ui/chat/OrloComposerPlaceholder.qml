import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// PLACEHOLDER until the interface kit's composer lands: one text field bound to the screen's draft,
// sending through the store, and the file button. Replaced by the kit's composer, then deleted.
Item {
    id: root

    property QtObject store: null
    property var palette
    property string lang: "en"
    property ContentViewController controller: null

    objectName: "composerPlaceholder"
    implicitHeight: 76

    function send() {
        if (!root.store || !root.controller)
            return
        if (root.store.sendText(root.controller.draftText))
            root.controller.draftText = ""
    }

    Rectangle {
        x: 12
        y: 8
        width: parent.width - 24
        height: 52
        radius: 26
        color: root.palette ? root.palette.bgCard : "white"
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"

        Text {
            id: attach
            objectName: "composerFileButton"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("plus")
            font: OrloKit.font("symbol", 24)
            color: root.palette ? root.palette.textSecondary : "gray"
            TapHandler {
                onTapped: if (root.controller) root.controller.showFileImporter = true
            }
        }
        TextField {
            id: field
            objectName: "composerField"
            anchors.left: attach.right
            anchors.leftMargin: 10
            anchors.right: sendButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            background: null
            color: root.palette ? root.palette.textPrimary : "black"
            font: OrloKit.font("system", 15)
            text: root.controller ? root.controller.draftText : ""
            onTextEdited: if (root.controller) root.controller.draftText = text
            onAccepted: root.send()
        }
        Rectangle {
            id: sendButton
            objectName: "composerSendButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 18
            color: root.palette ? root.palette.primaryCtaBg : "black"
            Text {
                anchors.centerIn: parent
                text: OrloKit.symbol("arrow.up")
                font: OrloKit.font("symbol", 20)
                color: root.palette ? root.palette.primaryCtaText : "white"
            }
            TapHandler {
                onTapped: root.send()
            }
        }
    }
}
