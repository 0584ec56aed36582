import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The QR pairing sheet: hint, camera card (no camera, waiting, live with reticle and torch, refused),
// the inline banner, photo import and manual entry. Everything it shows and decides comes from
// QrScannerSheetController; the view draws and forwards taps.
Rectangle {
    id: root

    property QtObject store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    // Opens the manual pairing sheet; called 0.25 s after this sheet closed itself.
    property var openManualCallback: null
    readonly property alias controller: ctl

    signal closeRequested()

    objectName: "qrScannerSheet"
    implicitWidth: 390
    implicitHeight: 760
    color: root.palette.bgPrimary

    QrScannerSheetController {
        id: ctl
        objectName: "qrController"
        store: root.store
        lang: root.lang
        openManualCallback: root.openManualCallback
        onCloseRequested: root.closeRequested()
    }

    Component.onCompleted: ctl.appear()
    Component.onDestruction: ctl.disappear()

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // ---- navigation bar: close at the leading edge, title in the middle ----
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 44

        Text {
            objectName: "qrClose"
            anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
            text: OrloKit.t("close", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 16)
            color: root.palette.textSecondary
            OrloPressable {
                name: OrloKit.t("close", root.lang)
                anchors.margins: -8
                onActivated: ctl.close()
            }
        }
        Text {
            objectName: "qrTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 180)
            elide: Text.ElideRight
            text: OrloKit.t("qr_title", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 17, Font.DemiBold)
            color: root.palette.textPrimary
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: column.height + 10 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 18
            y: 10
            width: scroller.width - 36
            spacing: 14

            Text {
                objectName: "qrHint"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: OrloKit.t("qr_hint", root.lang)
                font: OrloKit.font("system", 13.5)
                color: root.palette.textSecondary
            }

            // ---- camera card ----
            Rectangle {
                id: card
                objectName: "qrCameraCard"
                width: parent.width
                height: 290
                radius: 18
                clip: true
                color: root.palette.isDark ? Qt.rgba(0.031, 0.027, 0.039, 1) : Qt.rgba(0.059, 0.090, 0.165, 1)
                readonly property string state: ctl.cameraCard

                Loader {
                    anchors.fill: parent
                    sourceComponent: card.state === "live" ? liveContent
                                   : card.state === "waiting" ? waitingContent
                                   : fallbackContent
                }
                // The outline over the picture.
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: "transparent"
                    border.width: 1
                    border.color: root.palette.borderSubtle
                }
            }

            // ---- banner ----
            Rectangle {
                id: banner
                objectName: "qrBanner"
                visible: ctl.statusBanner.length > 0
                width: parent.width
                height: bannerRow.height + 20
                radius: 12
                readonly property color tone: ctl.statusIsError ? root.palette.accentRed : root.palette.accentGreen
                color: root.withAlpha(tone, 0.14)
                border.width: 1
                border.color: root.withAlpha(tone, 0.35)
                Row {
                    id: bannerRow
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        id: bannerIcon
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol(ctl.statusIsError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill")
                        font: OrloKit.font("symbol", 14, Font.DemiBold)
                        color: banner.tone
                    }
                    Text {
                        objectName: "qrBannerText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - bannerIcon.width - 8
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: ctl.statusBanner
                        font: OrloKit.font("system", 13, Font.Medium)
                        color: root.palette.textPrimary
                    }
                }
            }

            // ---- photo import and manual entry ----
            Column {
                width: parent.width
                spacing: 10

                Rectangle {
                    objectName: "qrImportPhoto"
                    width: parent.width
                    height: importRow.height + 26
                    radius: 14
                    color: root.palette.bgCard
                    border.width: 1
                    border.color: root.palette.borderSubtle
                    opacity: ctl.isDecodingPhoto ? 0.6 : 1
                    Row {
                        id: importRow
                        anchors.centerIn: parent
                        spacing: 10
                        BusyIndicator {
                            objectName: "qrDecodingSpinner"
                            visible: ctl.isDecodingPhoto
                            running: true
                            width: 20
                            height: 20
                            scale: 0.85
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            visible: !ctl.isDecodingPhoto
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("photo.on.rectangle.angled")
                            font: OrloKit.font("symbol", 16, Font.DemiBold)
                            color: root.palette.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.t("qr_import_photo", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14.5, Font.DemiBold)
                            color: root.palette.textPrimary
                        }
                    }
                    OrloPressable {
                        name: OrloKit.t("qr_import_photo", root.lang)
                        enabled: !ctl.isDecodingPhoto
                        onActivated: ctl.tapImportPhoto()
                    }
                }

                Rectangle {
                    objectName: "qrManualEntry"
                    width: parent.width
                    height: manualRow.height + 24
                    radius: 14
                    color: root.withAlpha(root.palette.accentBlue, 0.11)
                    border.width: 1
                    border.color: root.withAlpha(root.palette.accentBlue, 0.28)
                    Row {
                        id: manualRow
                        anchors.centerIn: parent
                        spacing: 10
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("slider.horizontal.3")
                            font: OrloKit.font("symbol", 15, Font.DemiBold)
                            color: root.palette.accentBlue
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.t("qr_manual_entry", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14.5, Font.Medium)
                            color: root.palette.accentBlue
                        }
                    }
                    OrloPressable {
                        name: OrloKit.t("qr_manual_entry", root.lang)
                        onActivated: ctl.openManualEntry()
                    }
                }
            }
        }
    }

    // ---- the camera card's contents ----
    Component {
        id: liveContent
        Item {
            objectName: "qrLiveCamera"
            QrCameraCaptureRepresentable {
                id: camera
                objectName: "qrCamera"
                anchors.fill: parent
                torchEnabled: ctl.torchEnabled
                onTorchAvailability: hasTorch => ctl.reportTorchAvailability(hasTorch)
                onScannedCode: text => ctl.handleScannedString(text)
            }
            QrReticleOverlayView {
                id: reticle
                anchors.fill: parent
                accentColor: root.palette.accentAmber
                SequentialAnimation on scanOffset {
                    loops: Animation.Infinite
                    NumberAnimation { from: -0.38; to: 0.38; duration: 1700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.38; to: -0.38; duration: 1700; easing.type: Easing.InOutQuad }
                }
            }
            Rectangle {
                objectName: "qrTorch"
                visible: ctl.torchSupported
                anchors { top: parent.top; right: parent.right; topMargin: 12; rightMargin: 12 }
                width: torchRow.width + 22
                height: torchRow.height + 14
                radius: height / 2
                color: ctl.torchEnabled ? root.palette.accentAmber : Qt.rgba(0, 0, 0, 0.55)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.24)
                Row {
                    id: torchRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol(ctl.torchEnabled ? "flashlight.on.fill" : "flashlight.off.fill")
                        font: OrloKit.font("symbol", 13.5, Font.DemiBold)
                        color: ctl.torchEnabled ? "black" : "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.t("qr_torch", root.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 12, Font.DemiBold)
                        color: ctl.torchEnabled ? "black" : "white"
                    }
                }
                OrloPressable {
                    name: OrloKit.t("qr_torch", root.lang)
                    role: Accessible.CheckBox
                    checkable: true
                    checked: ctl.torchEnabled
                    onActivated: ctl.toggleTorch()
                }
            }
        }
    }

    Component {
        id: waitingContent
        Item {
            objectName: "qrWaiting"
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 12
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: true
                    palette.dark: "white"
                }
                Text {
                    x: 24
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: OrloKit.t("qr_camera_permission", root.lang)
                    font: OrloKit.font("system", 13, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.84)
                }
            }
        }
    }

    Component {
        id: fallbackContent
        Item {
            objectName: card.state === "noCamera" ? "qrNoCamera" : "qrRefused"
            readonly property bool showSettings: card.state === "refused"
            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: OrloKit.symbol(card.state === "noCamera" ? "camera.metering.unknown" : "camera.fill")
                    font: OrloKit.font("symbol", 32, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
                Text {
                    x: 24
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: OrloKit.t("qr_camera_permission", root.lang)
                    font: OrloKit.font("system", 13, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                Rectangle {
                    objectName: "qrOpenSettings"
                    visible: parent.parent.showSettings
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: settingsLabel.implicitWidth + 28
                    height: settingsLabel.implicitHeight + 16
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.18)
                    Text {
                        id: settingsLabel
                        anchors.centerIn: parent
                        text: OrloKit.t("qr_open_settings", root.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 13, Font.DemiBold)
                        color: "white"
                    }
                    OrloPressable {
                        name: settingsLabel.text
                        onActivated: ctl.openSettings()
                    }
                }
            }
        }
    }

    // ---- the single-photo picker, in the user's Pictures folder ----
    OrloSystemFilePicker {
        id: photoPicker
        purpose: "qrPhoto"
        title: OrloKit.t("qr_import_photo", root.lang)
        panelName: "qrPhotoPickerPanel"
        colors: root.palette ? root.palette : OrloKit.paletteFor("light")
        lang: root.lang
        onAccepted: urls => ctl.photoPicked(urls[0])
        onRejected: ctl.photoPicked("")
    }
    Connections {
        target: ctl
        function onChanged() {
            if (ctl.showPhotoPicker && !photoPicker.isOpen)
                photoPicker.open()
        }
    }
}
