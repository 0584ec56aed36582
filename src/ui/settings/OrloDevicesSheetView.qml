import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The phones registered with the paired PC, each with its badges and a revoke button. Everything
// shown comes from the store's device list and busy flag; the list is reloaded each time the sheet
// is shown.
Rectangle {
    id: root

    property QtObject store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"

    signal closeRequested()

    readonly property bool busy: root.store ? root.store.isDevicesBusy : false
    readonly property int deviceCount: list.count
    readonly property string content: OrloDevicesSheetRules.content(root.busy, root.deviceCount)

    objectName: "devicesSheet"
    implicitWidth: 390
    implicitHeight: 640
    color: root.palette.bgPrimary

    Component.onCompleted: OrloDevicesSheetRules.refresh(root.store)
    onVisibleChanged: if (root.visible) OrloDevicesSheetRules.refresh(root.store)

    OrloSheetTitleBar {
        id: bar
        width: parent.width
        palette: root.palette
        title: OrloKit.t("devices_sheet_title", root.lang)
        closeName: "devicesClose"
        onCloseTapped: root.closeRequested()
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            Item {
                objectName: "devicesLoading"
                visible: root.content === "loading"
                width: parent.width
                height: visible ? 24 + spinner.height : 0
                BusyIndicator {
                    id: spinner
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 24
                    width: 28
                    height: 28
                    running: parent.visible
                }
            }

            Repeater {
                id: list
                model: root.store ? root.store.devicesModel : null
                delegate: Rectangle {
                    id: card
                    required property string deviceId
                    required property string name
                    required property string platform
                    required property bool locked
                    required property bool revoked
                    required property bool isCurrent

                    objectName: "deviceCard_" + deviceId
                    visible: root.content === "cards"
                    width: column.width
                    height: Math.max(texts.implicitHeight, revokeButton.visible ? revokeButton.height : 0) + 28
                    radius: 14
                    antialiasing: true
                    color: root.palette.bgCard
                    border.width: 1
                    border.color: root.palette.borderSubtle

                    Column {
                        id: texts
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28 - (revokeButton.visible ? revokeButton.width + 12 : 0)
                        spacing: 4
                        Row {
                            spacing: 6
                            width: parent.width
                            Text {
                                objectName: "deviceName_" + card.deviceId
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, texts.width - badges.width - 6)
                                text: card.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: OrloKit.font("system", 14, Font.Bold)
                                color: root.palette.textPrimary
                            }
                            Row {
                                id: badges
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Repeater {
                                    model: OrloDevicesSheetRules.badges(card.isCurrent, card.revoked, card.locked, root.lang)
                                    delegate: OrloSettingsBadge {
                                        required property var modelData
                                        objectName: "deviceBadge_" + card.deviceId + "_" + modelData.key
                                        palette: root.palette
                                        text: modelData.text
                                        textColor: root.palette[modelData.colorName]
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "deviceSubtitle_" + card.deviceId
                            width: parent.width
                            text: OrloDevicesSheetRules.subtitle(card.platform, card.deviceId)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("DejaVu Sans Mono", 11.5)
                            color: root.palette.textMuted
                        }
                    }

                    Rectangle {
                        id: revokeButton
                        objectName: "deviceRevoke_" + card.deviceId
                        readonly property bool enabledNow: !root.busy
                        visible: OrloDevicesSheetRules.canRevoke(card.revoked)
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: revokeLabel.implicitWidth + 24
                        height: revokeLabel.implicitHeight + 14
                        radius: 8
                        antialiasing: true
                        color: root.palette.accentRed
                        opacity: enabledNow ? 1 : 0.45
                        Text {
                            id: revokeLabel
                            anchors.centerIn: parent
                            text: OrloKit.t("device_revoke_btn", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 12, Font.Bold)
                            color: "white"
                        }
                        OrloPressable {
                            name: OrloKit.tf("a11y_revoke_device_fmt", root.lang, [card.name])
                            enabled: revokeButton.enabledNow
                            onActivated: {
                                OrloKit.mediumImpact()
                                OrloDevicesSheetRules.revoke(root.store, card.deviceId)
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "devicesEmpty"
                visible: root.content === "empty"
                topPadding: 12
                width: parent.width
                wrapMode: Text.Wrap
                text: OrloKit.t("devices_empty", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 13)
                color: root.palette.textSecondary
            }
        }
    }
}
