import QtQuick
import Ovalin

// The PC tab of the hub card: the paired PC and the address in use, the saved PCs (switch with a tap,
// forget with the bin), and the rows that pair a new PC, open the remote desktop, wake the PC and
// unpair. The rows that open another screen leave through the sheet's dismissAndRun.
Column {
    id: card
    objectName: "connectionAndPairingCard"

    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    property OrloSettingsSheetController controller: null
    property Item sheet: null
    readonly property OrloSettingsSheetController ctl: card.controller
    readonly property var prefs: card.store ? card.store.prefs : null
    readonly property bool paired: card.prefs ? card.prefs.isPaired : false
    readonly property string serverName: card.prefs ? card.prefs.serverName : ""
    readonly property string endpoint: card.store ? card.store.activeEndpointLabel : ""
    // The saved PCs with one row per cleaned id, as the store lists them for every PC switcher.
    readonly property var saved: card.store ? card.store.savedPcsModel : null

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function tr(key) { return OrloKit.t(key, card.lang) }
    // A new pairing adds a PC: the replace mark goes first.
    function leaveForPairing(callbackName) {
        card.ctl.clearPendingReplace()
        if (card.sheet)
            card.sheet.dismissAndRun(callbackName)
    }

    spacing: 10

    Item {
        width: parent.width
        height: Math.max(connectionTitle.implicitHeight, addPc.height)
        OrloSettingsSectionTitle {
            id: connectionTitle
            anchors.verticalCenter: parent.verticalCenter
            title: card.tr("Connection")
            icon: "desktopcomputer"
            palette: card.palette
        }
        Rectangle {
            id: addPc
            objectName: "addPcButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: addRow.implicitWidth + 16
            height: addRow.implicitHeight + 8
            radius: height / 2
            antialiasing: true
            color: card.tint(card.palette.accentBlue, 0.14)
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("plus.circle.fill")
                    font: OrloKit.font("symbol", 11, Font.Bold)
                    color: card.palette.accentBlue
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.tr("add_pc_btn")
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 11, Font.Bold)
                    color: card.palette.accentBlue
                }
            }
            OrloPressable {
                name: card.tr("add_pc_btn")
                onActivated: {
                    OrloKit.lightImpact()
                    card.leaveForPairing("openQrPair")
                }
            }
        }
    }

    Column {
        objectName: "linkStatus"
        visible: card.serverName.length > 0 || card.endpoint.length > 0
        width: parent.width
        spacing: 2
        bottomPadding: 2
        Text {
            width: parent.width
            visible: card.serverName.length > 0
            text: card.serverName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 13, Font.DemiBold)
            color: card.palette.textPrimary
        }
        Text {
            width: parent.width
            visible: card.endpoint.length > 0
            text: card.endpoint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: OrloKit.font("system", 11.5)
            color: card.palette.textMuted
        }
    }

    Column {
        objectName: "savedPcs"
        visible: card.saved !== null && card.saved.count > 0
        width: parent.width
        spacing: 6
        Text {
            text: OrloKit.tf("saved_pcs_section_fmt", card.lang, [card.saved ? card.saved.count : 0])
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11, Font.DemiBold)
            color: card.palette.textMuted
        }
        Repeater {
            model: card.saved
            delegate: Rectangle {
                id: pcRow
                required property string pcId
                required property string name
                required property string scopeId
                required property int index
                readonly property bool active: card.prefs ? pcRow.scopeId === card.prefs.deviceScopeKey : false
                objectName: "savedPc_" + index
                width: parent.width
                height: Math.max(26, pcLines.implicitHeight) + 14
                radius: 10
                antialiasing: true
                color: pcRow.active ? card.tint(card.palette.accentGreen, 0.08) : card.palette.bgElevated
                border.width: 1
                border.color: pcRow.active ? card.tint(card.palette.accentGreen, 0.35) : card.palette.borderSubtle

                // Select: the whole row but the bin. The active PC's row takes no action.
                Item {
                    objectName: "savedPcSelect_" + pcRow.index
                    anchors.left: parent.left
                    anchors.right: removePc.left
                    anchors.rightMargin: 8
                    height: parent.height
                    Text {
                        id: pcIcon
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol(pcRow.active ? "checkmark.circle.fill" : "desktopcomputer")
                        font: OrloKit.font("symbol", 13, Font.DemiBold)
                        color: pcRow.active ? card.palette.accentGreen : card.palette.textMuted
                    }
                    Column {
                        id: pcLines
                        anchors.left: pcIcon.right
                        anchors.leftMargin: 8
                        anchors.right: activeBadge.visible ? activeBadge.left : parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: pcRow.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("system", 12.5, pcRow.active ? Font.Bold : Font.Medium)
                            color: card.palette.textPrimary
                        }
                        Text {
                            width: parent.width
                            visible: pcRow.pcId.length > 0
                            text: card.ctl ? card.ctl.prefixOf(pcRow.pcId, 16) : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("monospace", 10)
                            color: card.palette.textMuted
                        }
                    }
                    OrloSettingsBadge {
                        id: activeBadge
                        visible: pcRow.active
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        palette: card.palette
                        color: card.tint(card.palette.accentGreen, 0.16)
                        text: card.tr("plan_active_badge")
                        textColor: card.palette.accentGreen
                        fontSize: 9.5
                        horizontalPadding: 6.5
                    }
                    OrloPressable {
                        name: pcRow.name
                        role: Accessible.RadioButton
                        checkable: true
                        checked: pcRow.active
                        onActivated: card.ctl.selectSavedPc(pcRow.pcId)
                    }
                }
                Rectangle {
                    id: removePc
                    objectName: "savedPcRemove_" + pcRow.index
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    radius: 13
                    antialiasing: true
                    color: card.tint(card.palette.accentRed, 0.1)
                    Text {
                        anchors.centerIn: parent
                        text: OrloKit.symbol("trash")
                        font: OrloKit.font("symbol", 12, Font.DemiBold)
                        color: card.tint(card.palette.accentRed, 0.85)
                    }
                    OrloPressable {
                        name: OrloKit.tf("a11y_remove_pc_fmt", card.lang, [pcRow.name])
                        onActivated: card.ctl.removeSavedPc(pcRow.pcId)
                    }
                }
            }
        }
    }

    OrloSettingsActionRow {
        objectName: "scanQrRow"
        width: parent.width
        palette: card.palette
        title: card.tr("Scan QR to Pair")
        icon: "qrcode.viewfinder"
        tint: card.palette.accentBlue
        onTapped: card.leaveForPairing("openQrPair")
    }
    OrloSettingsActionRow {
        objectName: "manualPairRow"
        width: parent.width
        palette: card.palette
        title: card.tr("Manual IP / Server URL")
        icon: "link"
        tint: card.palette.accentIndigo
        onTapped: card.leaveForPairing("openManualPair")
    }
    OrloSettingsActionRow {
        objectName: "remoteDesktopRow"
        visible: card.paired
        width: parent.width
        palette: card.palette
        // Vietnamese only for exactly "vi"; every other language reads the English title.
        title: card.lang === "vi" ? "Điều khiển màn hình PC trực tiếp" : "Remote Desktop (Live PC)"
        icon: "rectangle.on.rectangle.angled"
        tint: card.palette.accentCyan
        onTapped: {
            OrloKit.mediumImpact()
            if (card.sheet)
                card.sheet.dismissAndRun("openRemoteDesktop")
        }
    }
    OrloSettingsActionRow {
        objectName: "wakeRow"
        visible: card.store ? card.store.connected : false
        width: parent.width
        palette: card.palette
        title: card.tr("Wake PC Screen")
        icon: "display"
        tint: card.palette.accentAmber
        onTapped: card.ctl.wakePc()
    }
    OrloSettingsActionRow {
        objectName: "unpairRow"
        visible: card.paired
        width: parent.width
        palette: card.palette
        title: card.tr("Unpair Device")
        icon: "link.badge.plus"
        tint: card.palette.accentRed
        onTapped: card.ctl.unpair()
    }
}
