import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Asks the user before a pairing that arrived by link is saved: nothing is stored and nothing is sent
// to the new PC until "Pair" is pressed. Bound to the store's pendingPairing (name and addresses only).
Dialog {
    id: dialog

    property QtObject store: null
    readonly property var pending: store ? store.pendingPairing : ({})
    readonly property bool hasPending: pending !== undefined && pending !== null
                                       && pending.name !== undefined

    // Texts go through the store's translation lookup when it offers one; the keys are the English texts.
    function t(key) {
        if (store && typeof store.tr === "function")
            return store.tr(key)
        return key
    }

    function addressRows() {
        if (!hasPending)
            return []
        const rows = []
        if (pending.lan)
            rows.push({ label: t("Local network"), value: pending.lan })
        if (pending.ts)
            rows.push({ label: t("Tailscale"), value: pending.ts })
        if (pending.ext)
            rows.push({ label: t("External"), value: pending.ext })
        return rows
    }

    objectName: "pairingConfirmDialog"
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 420)
    modal: true
    focus: true
    // Closing is always an answer: the buttons or Escape (which declines).
    closePolicy: Popup.NoAutoClose
    title: t("Pair with this PC?")

    onHasPendingChanged: {
        if (hasPending)
            open()
        else if (opened)
            close()
    }
    Component.onCompleted: if (hasPending) open()

    Shortcut {
        sequence: "Escape"
        enabled: dialog.opened
        onActivated: dialog.reject()
    }

    contentItem: ColumnLayout {
        spacing: 10

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.t("A link asks to pair Ovalin with this PC. Pair only if you opened the link yourself and know the PC.")
        }
        Label {
            objectName: "pairingPcName"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 17
            text: dialog.hasPending ? dialog.pending.name : ""
        }
        Repeater {
            model: dialog.addressRows()
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                Label {
                    textFormat: Text.PlainText
                    opacity: 0.7
                    font.pixelSize: 12
                    text: modelData.label
                }
                Label {
                    objectName: "pairingAddress"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    text: modelData.value
                }
            }
        }
        Label {
            Layout.fillWidth: true
            visible: dialog.hasPending && dialog.pending.pcId !== ""
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            opacity: 0.7
            font.pixelSize: 12
            text: dialog.hasPending ? dialog.t("PC id") + ": " + dialog.pending.pcId : ""
        }
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            opacity: 0.7
            font.pixelSize: 12
            text: dialog.hasPending && dialog.pending.encrypted
                  ? dialog.t("Messages to this PC are end-to-end encrypted.")
                  : dialog.t("This pairing has no end-to-end key: messages travel unencrypted.")
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "pairingCancelButton"
            text: dialog.t("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "pairingConfirmButton"
            text: dialog.t("Pair")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: {
        if (store)
            store.confirmPendingPairing()
    }
    onRejected: {
        if (store)
            store.rejectPendingPairing()
    }
}
