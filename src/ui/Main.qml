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

    // The keyring cannot keep the pairing: say so plainly rather than forget it silently. A locked one
    // can be asked to unlock from here.
    Rectangle {
        id: notice
        readonly property bool locked: !!root.store && !!root.store.prefs && root.store.prefs.secureStoreLocked
        visible: noticeText.text.length > 0
        width: parent.width
        height: noticeText.implicitHeight + 16 + (unlockButton.visible ? unlockButton.height + 8 : 0)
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
        Rectangle {
            id: unlockButton
            objectName: "secureStoreUnlockButton"
            visible: notice.visible && notice.locked
            // While the unlock prompt is open a second one is not asked for.
            enabled: visible && !root.store.prefs.secureStoreUnlockPending
            opacity: enabled ? 1 : 0.5
            x: 16
            y: noticeText.y + noticeText.implicitHeight + 8
            width: unlockLabel.implicitWidth + 24
            height: unlockLabel.implicitHeight + 12
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: "#F5B041"
            Text {
                id: unlockLabel
                anchors.centerIn: parent
                textFormat: Text.PlainText
                color: "#F5B041"
                font.bold: true
                text: OrloKit.t("secure_store_unlock", chat.lang)
            }
            OrloPressable {
                name: unlockLabel.text
                onActivated: root.store.prefs.unlockSecureStore()
            }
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
