import QtQuick
import Ovalin

// The second card of the settings sheet: whether the link is end-to-end encrypted, the PC's and this
// phone's ids, the device lock, and, while paired, registering this phone and the devices sheet.
OrloSettingsCard {
    id: card
    objectName: "securityAndDeviceLockCard"

    property var store: null
    property string lang: "en"
    property OrloSettingsSheetController controller: null
    property Item sheet: null
    readonly property var prefs: card.store ? card.store.prefs : null
    readonly property bool e2ee: card.prefs ? card.prefs.hasE2EE : false
    readonly property bool lockOn: (card.prefs ? card.prefs.deviceLocked : false)
                                   || (card.store ? card.store.tierInfo.deviceLockEnabled : false)
    readonly property bool devicesBusy: card.store ? card.store.isDevicesBusy : false

    function tr(key) { return OrloKit.t(key, card.lang) }

    spacing: 10

    OrloSettingsSectionTitle {
        title: card.tr("security_device_lock_title")
        icon: "lock.shield.fill"
        palette: card.palette
    }

    Row {
        spacing: 8
        Rectangle {
            objectName: "e2eeDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            antialiasing: true
            color: card.e2ee ? card.palette.accentGreen : card.palette.accentAmber
        }
        Text {
            objectName: "e2eeStatus"
            anchors.verticalCenter: parent.verticalCenter
            text: card.tr(card.e2ee ? "e2ee_status_active" : "e2ee_status_legacy")
            textFormat: Text.PlainText
            font: OrloKit.font("system", 12.5, Font.DemiBold)
            color: card.palette.textPrimary
        }
    }

    component IdRow: Item {
        property string label: ""
        property string value: ""
        width: parent ? parent.width : 0
        height: Math.max(labelText.implicitHeight, valueText.implicitHeight)
        Text {
            id: labelText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11.5)
            color: card.palette.textMuted
        }
        Text {
            id: valueText
            objectName: parent.objectName.length > 0 ? parent.objectName + "_value" : ""
            anchors.right: parent.right
            anchors.left: labelText.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideMiddle
            text: parent.value
            textFormat: Text.PlainText
            font: OrloKit.font("monospace", 11.5)
            color: card.palette.textSecondary
        }
    }

    IdRow {
        objectName: "pairedPcIdRow"
        visible: card.prefs ? card.prefs.pairedPcId.length > 0 : false
        label: card.tr("paired_pc_id_label")
        value: card.prefs ? card.prefs.pairedPcId : ""
    }
    IdRow {
        objectName: "deviceIdRow"
        label: card.tr("device_id_label")
        value: card.controller && card.prefs ? card.controller.prefixOf(card.prefs.deviceId, 12) : ""
    }
    Item {
        width: parent.width
        height: Math.max(lockLabel.implicitHeight, lockBadge.height)
        Text {
            id: lockLabel
            anchors.verticalCenter: parent.verticalCenter
            text: card.tr("device_lock_status_label")
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11.5)
            color: card.palette.textMuted
        }
        OrloSettingsBadge {
            id: lockBadge
            objectName: "deviceLockBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            palette: card.palette
            text: card.tr(card.lockOn ? "device_lock_enabled_badge" : "device_lock_disabled_badge")
            textColor: card.lockOn ? card.palette.accentGreen : card.palette.textMuted
            fontSize: 11
            horizontalPadding: 8
            verticalPadding: 2.5
        }
    }
    Row {
        objectName: "deviceButtons"
        visible: card.prefs ? card.prefs.isPaired : false
        width: parent.width
        spacing: 8
        OrloSettingsButton {
            objectName: "registerDeviceButton"
            width: (parent.width - 8) / 2
            title: card.tr("device_register_btn")
            color: card.palette.primaryCtaBg
            ink: card.palette.primaryCtaText
            weight: Font.DemiBold
            radius: 9
            active: !card.devicesBusy
            onTapped: card.controller.registerDevice()
        }
        OrloSettingsButton {
            objectName: "manageDevicesButton"
            width: (parent.width - 8) / 2
            title: card.tr("manage_devices_btn")
            color: card.palette.bgElevated
            ink: card.palette.textPrimary
            weight: Font.DemiBold
            onTapped: {
                if (card.sheet)
                    card.sheet.manageDevices()
            }
        }
    }
}
