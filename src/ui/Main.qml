import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovalin

ApplicationWindow {
    id: root
    width: 430
    height: 932
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: qsTr("Ovalin")
    color: "#0E1116"

    // The one application store, set by the app entry when it loads this window.
    property QtObject store: null

    // Until the full chat screen lands, the window shows the link's state and the mirrored chat as plain
    // text, with a one-line input, so the client can be used against a PC.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Ovalin"
            font.pixelSize: 30
            font.weight: Font.DemiBold
            color: "#F2F5F9"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: "#9AA4B2"
            text: {
                if (!root.store || !root.store.prefs || !root.store.prefs.isPaired)
                    return qsTr("Not paired")
                const name = root.store.prefs.serverName
                const link = root.store.connected ? qsTr("connected") : qsTr("offline")
                return (name.length > 0 ? name + " · " : "") + link + " · " + root.store.statusText
            }
        }
        // Until the chat screen offers it, the remote desktop opens from here.
        Button {
            objectName: "openRemoteDesktop"
            Layout.alignment: Qt.AlignHCenter
            visible: !!root.store && !!root.store.prefs && root.store.prefs.isPaired
            text: qsTr("Remote desktop")
            onClicked: remoteCover.active = true
        }
        // The keyring cannot keep the pairing: say so plainly rather than forget it silently.
        Label {
            objectName: "secureStoreNotice"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#F5B041"
            text: root.store ? root.store.secureStoreNotice : ""
        }
        Label {
            Layout.fillWidth: true
            visible: !!root.store && root.store.activeTitle.length > 0
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#F2F5F9"
            font.pixelSize: 17
            text: root.store ? root.store.activeTitle : ""
        }

        ListView {
            id: feed
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: root.store ? root.store.messagesModel : null
            onCountChanged: positionViewAtEnd()
            delegate: Rectangle {
                required property string role
                required property string text
                width: ListView.view.width
                height: bubble.implicitHeight + 16
                radius: 12
                color: role === "user" ? "#1F3A5F" : "#1A1F27"
                Label {
                    id: bubble
                    anchors.fill: parent
                    anchors.margins: 8
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: "#E6EAF0"
                    text: parent.text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !!root.store && !!root.store.prefs && root.store.prefs.isPaired
            TextField {
                id: input
                Layout.fillWidth: true
                placeholderText: qsTr("Message")
                onAccepted: send()
                function send() {
                    if (text.trim().length === 0 || !root.store)
                        return
                    root.store.sendText(text)
                    text = ""
                }
            }
            Button {
                text: qsTr("Send")
                enabled: input.text.trim().length > 0
                onClicked: input.send()
            }
        }

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#F2F5F9"
            text: root.store ? root.store.toastMessage : ""
        }
    }

    // The remote desktop, over the whole window (the chat screen opens it the same way).
    Loader {
        id: remoteCover
        objectName: "remoteCover"
        anchors.fill: parent
        z: 10
        active: false
        sourceComponent: OrloRemoteDesktopView {
            store: root.store
            palette: OrloKit.paletteFor(root.store && root.store.prefs ? root.store.prefs.uiTheme : "system")
            lang: root.store ? root.store.uiLang : "en"
            onDismiss: remoteCover.active = false
        }
    }

    // A pairing that arrived by link waits here for the user's yes.
    PairingConfirmDialog {
        store: root.store
    }
}
