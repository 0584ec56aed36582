import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovalin

// Asks the user before a pairing that arrived by link is saved: nothing is stored and nothing is sent
// to the new PC until "Pair" is pressed. Bound to the store's pendingPairing (name and addresses only).
// Drawn like the kit's other dialogs: its card, fonts, colours and buttons.
//
// Positioners only, no Layouts: a Repeater directly in a Qt Quick Layout whose model changes while the
// popup resizes leaves the layout reaching for a delegate already freed (a crash on the second link).
Dialog {
    id: dialog

    property QtObject store: null
    // The chat screen's colours and language.
    property var colors: OrloKit.paletteFor("light")
    property string lang: "en"

    readonly property var pending: store ? store.pendingPairing : ({})
    readonly property bool hasPending: pending !== undefined && pending !== null
                                       && pending.name !== undefined
    readonly property var addressRows: {
        if (!hasPending)
            return []
        const rows = []
        if (pending.lan)
            rows.push({ label: OrloKit.t("pairing_link_lan", lang), value: pending.lan })
        if (pending.ts)
            rows.push({ label: OrloKit.t("pairing_link_tailscale", lang), value: pending.ts })
        if (pending.ext)
            rows.push({ label: OrloKit.t("pairing_link_external", lang), value: pending.ext })
        return rows
    }

    objectName: "pairingConfirmDialog"
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 380)
    padding: 18
    topPadding: 14
    bottomPadding: 18
    modal: true
    focus: true
    // Closing is always an answer: the buttons or Escape (which declines).
    closePolicy: T.Popup.NoAutoClose
    title: OrloKit.t("pairing_link_title", lang)
    font: OrloKit.font("system", 15)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, dialog.colors.isDark ? 0.56 : 0.3)
    }

    background: Rectangle {
        radius: 14
        color: dialog.colors.bgElevated
        border.width: 1
        border.color: dialog.colors.borderSubtle
    }

    header: Text {
        objectName: "pairingTitle"
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        topPadding: 20
        leftPadding: 18
        rightPadding: 18
        font: OrloKit.font("system", 16, Font.DemiBold)
        color: dialog.colors.textPrimary
    }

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

    contentItem: Column {
        spacing: 12

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: OrloKit.font("system", 13.5)
            color: dialog.colors.textSecondary
            text: OrloKit.t("pairing_link_warning", dialog.lang)
        }

        // The PC, its addresses and its id on a card of their own.
        Rectangle {
            width: parent.width
            height: pcColumn.height + 24
            radius: 12
            color: dialog.colors.bgCard
            border.width: 0.6
            border.color: dialog.colors.borderSubtle

            Column {
                id: pcColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8

                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        id: pcSymbol
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol("desktopcomputer")
                        font: OrloKit.font("symbol", 16, Font.DemiBold)
                        color: dialog.colors.accentBlue
                    }
                    Text {
                        objectName: "pairingPcName"
                        width: parent.width - pcSymbol.width - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 17, Font.Bold)
                        color: dialog.colors.textPrimary
                        text: dialog.hasPending ? dialog.pending.name : ""
                    }
                }
                Repeater {
                    model: dialog.addressRows
                    delegate: Column {
                        required property var modelData
                        width: pcColumn.width
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("system", 11.5, Font.Medium)
                            color: dialog.colors.textMuted
                            text: modelData.label
                        }
                        Text {
                            objectName: "pairingAddress"
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            font: OrloKit.font("system", 13.5)
                            color: dialog.colors.textPrimary
                            text: modelData.value
                        }
                    }
                }
                Text {
                    objectName: "pairingPcId"
                    width: parent.width
                    visible: dialog.hasPending && dialog.pending.pcId !== ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font: OrloKit.font("system", 11.5)
                    color: dialog.colors.textMuted
                    text: dialog.hasPending ? OrloKit.t("paired_pc_id_label", dialog.lang) + ": "
                                              + dialog.pending.pcId : ""
                }
            }
        }

        Row {
            width: parent.width
            spacing: 6
            Text {
                id: lockSymbol
                text: OrloKit.symbol(encryption.sealed ? "lock.shield.fill" : "exclamationmark.triangle")
                font: OrloKit.font("symbol", 12, Font.DemiBold)
                color: encryption.color
            }
            Text {
                id: encryption
                objectName: "pairingEncryption"
                width: parent.width - lockSymbol.width - parent.spacing
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: OrloKit.font("system", 12, Font.Medium)
                readonly property bool sealed: dialog.hasPending && dialog.pending.encrypted
                color: sealed ? dialog.colors.accentGreen : dialog.colors.accentAmber
                text: sealed ? OrloKit.t("pairing_link_encrypted", dialog.lang)
                             : OrloKit.t("pairing_link_unencrypted", dialog.lang)
            }
        }
    }

    // Cancel at the leading side, the confirmation filled in the accent at the trailing side.
    footer: Item {
        implicitHeight: buttons.height + 18
        Row {
            id: buttons
            x: 18
            width: parent.width - 36
            spacing: 10
            Rectangle {
                objectName: "pairingCancelButton"
                width: (parent.width - parent.spacing) / 2
                height: cancelLabel.implicitHeight + 24
                radius: 13
                color: dialog.colors.bgCard
                border.width: 1
                border.color: dialog.colors.borderSubtle
                Text {
                    id: cancelLabel
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 12)
                    elide: Text.ElideRight
                    text: OrloKit.t("Cancel", dialog.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 14, Font.DemiBold)
                    color: dialog.colors.textPrimary
                }
                OrloPressable {
                    name: cancelLabel.text
                    onActivated: dialog.reject()
                }
            }
            Rectangle {
                objectName: "pairingConfirmButton"
                width: (parent.width - parent.spacing) / 2
                height: cancelLabel.implicitHeight + 24
                radius: 13
                color: dialog.colors.accentBlue
                Text {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 12)
                    elide: Text.ElideRight
                    text: OrloKit.t("Pair", dialog.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 14.5, Font.Bold)
                    color: "white"
                }
                OrloPressable {
                    name: OrloKit.t("Pair", dialog.lang)
                    onActivated: dialog.accept()
                }
            }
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
