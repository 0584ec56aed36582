import QtQuick
import Ovalin

Window {
    id: root
    width: 430
    height: 932
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: qsTr("Ovalin")
    color: chat.palette ? chat.palette.bgPrimary : "#0E1116"

    // The one application store, set by the app entry when it loads this window.
    property QtObject store: null

    ContentView {
        id: chat
        anchors.fill: parent
        store: root.store
        safeAreaTop: notice.visible ? notice.height : 0
    }

    // The keyring cannot keep the pairing: say so plainly rather than forget it silently.
    Rectangle {
        id: notice
        visible: noticeText.text.length > 0
        width: parent.width
        height: noticeText.implicitHeight + 16
        z: 100
        color: "#3A2A0E"
        Text {
            id: noticeText
            objectName: "secureStoreNotice"
            x: 16
            y: 8
            width: parent.width - 32
            visible: text.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: "#F5B041"
            text: root.store ? root.store.secureStoreNotice : ""
        }
    }

    // A pairing that arrived by link waits here for the user's yes. The question is made when the first
    // such link arrives, and kept.
    Loader {
        id: pairingQuestion
        objectName: "pairingConfirmLoader"
        // The question centres itself in this, the whole window.
        anchors.fill: parent
        readonly property bool asked: !!root.store && !!root.store.pendingPairing
                                      && root.store.pendingPairing.name !== undefined
        function make() {
            if (asked && !item)
                setSource(OrloChatLogic.moduleViewUrl("PairingConfirmDialog"), { store: root.store })
        }
        onAskedChanged: make()
        Component.onCompleted: make()
        onLoaded: {
            item.store = Qt.binding(() => root.store)
            item.colors = Qt.binding(() => chat.palette)
            item.lang = Qt.binding(() => chat.lang)
        }
    }
}
