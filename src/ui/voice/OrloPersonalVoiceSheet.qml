import QtQuick
import QtQuick.Controls
import Ovalin

// The personal-voice sheet: the PC's voice list, the consent screen and the live recording screen.
// Everything it shows and every decision comes from OrloPersonalVoiceSheetController; the view draws
// and forwards taps.
Rectangle {
    id: root

    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property alias controller: ctl
    readonly property bool vi: root.lang.trim().toLowerCase().startsWith("vi")

    signal dismiss()

    function tx(en, viText) { return root.vi ? viText : en }

    implicitWidth: 390
    implicitHeight: 780
    color: root.palette.bgPrimary

    OrloPersonalVoiceSheetController {
        id: ctl
        store: root.store
        lang: root.lang
        onDismissRequested: root.dismiss()
    }

    Component.onCompleted: ctl.appear()
    Component.onDestruction: ctl.disappear()

    readonly property var voiceState: root.store ? root.store.personalVoiceState : null
    readonly property bool paired: root.store && root.store.prefs ? root.store.prefs.isPaired : false
    readonly property var recorder: ctl.recorder

    // ---- navigation bar ----
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52

        Text {
            id: backButton
            objectName: "pvBack"
            visible: ctl.step !== OrloPersonalVoiceSheetController.List
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: root.tx("Back", "Quay lại")
            color: root.palette.accentBlue
            opacity: ctl.isEnrolling ? 0.4 : 1
            font.pixelSize: 15
            MouseArea { anchors.fill: parent; enabled: !ctl.isEnrolling; onClicked: ctl.goBack() }
        }
        Text {
            objectName: "pvRefresh"
            visible: ctl.step === OrloPersonalVoiceSheetController.List && root.paired
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            font.family: OrloKit.symbolFamily
            text: OrloKit.symbol("arrow.clockwise")
            color: root.palette.accentBlue
            opacity: ctl.isLoadingList ? 0.4 : 1
            font.pixelSize: 17
            MouseArea {
                anchors.fill: parent
                enabled: !ctl.isLoadingList
                onClicked: { OrloKit.lightImpact(); ctl.refreshVoiceList() }
            }
        }
        Text {
            anchors.centerIn: parent
            text: root.tx("Personal Voice", "Giọng Cá Nhân")
            color: root.palette.textPrimary
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "pvClose"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            font.family: OrloKit.symbolFamily
            text: OrloKit.symbol("xmark.circle.fill")
            color: root.palette.textMuted
            font.pixelSize: 20
            MouseArea { anchors.fill: parent; onClicked: ctl.close() }
        }
    }

    component ErrorBox: Rectangle {
        property string message: ""
        property string detail: ""
        objectName: "pvErrorBox"
        width: parent ? parent.width : 0
        height: errorColumn.implicitHeight + 24
        radius: 12
        color: root.palette.dangerSoftBg
        border.color: Qt.rgba(root.palette.accentRed.r, root.palette.accentRed.g, root.palette.accentRed.b, 0.35)
        border.width: 1
        Text {
            id: errorIcon
            x: 12; y: 13
            font.family: OrloKit.symbolFamily
            text: OrloKit.symbol("exclamationmark.triangle.fill")
            color: root.palette.accentRed
            font.pixelSize: 15
        }
        Column {
            id: errorColumn
            x: errorIcon.x + errorIcon.width + 9; y: 12
            width: parent.width - x - 14
            spacing: 4
            Text {
                width: parent.width
                text: message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.palette.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                visible: detail.length > 0
                text: detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.palette.textMuted
                font.pixelSize: 12
            }
        }
    }

    component WarningCard: Rectangle {
        property string title: ""
        property string message: ""
        width: parent ? parent.width : 0
        height: warnColumn.implicitHeight + 26
        radius: 13
        color: Qt.rgba(root.palette.accentAmber.r, root.palette.accentAmber.g, root.palette.accentAmber.b, root.palette.isDark ? 0.14 : 0.10)
        border.color: Qt.rgba(root.palette.accentAmber.r, root.palette.accentAmber.g, root.palette.accentAmber.b, 0.35)
        border.width: 1
        Text {
            id: warnIcon
            x: 13; y: 14
            font.family: OrloKit.symbolFamily
            text: OrloKit.symbol("exclamationmark.triangle.fill")
            color: root.palette.accentAmber
            font.pixelSize: 16
        }
        Column {
            id: warnColumn
            x: warnIcon.x + warnIcon.width + 10; y: 13
            width: parent.width - x - 13
            spacing: 3
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: title
                color: root.palette.textPrimary
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: message
                color: root.palette.textSecondary
                font.pixelSize: 12
            }
        }
    }

    component ActiveBadge: Rectangle {
        width: activeText.implicitWidth + 14
        height: activeText.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.16)
        Text {
            id: activeText
            anchors.centerIn: parent
            text: root.tx("Active", "Đang dùng")
            color: root.palette.accentGreen
            font.pixelSize: 10
            font.weight: Font.Bold
        }
    }

    component Badge: Rectangle {
        property string label: ""
        property color ink: root.palette.accentBlue
        property color fill: root.palette.badgeBg
        property int weight: Font.Bold
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 3
        radius: height / 2
        color: fill
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: label
            textFormat: Text.PlainText
            color: ink
            font.family: "monospace"
            font.pixelSize: 10
            font.weight: weight
        }
    }

    component WideButton: Rectangle {
        id: wide
        property string label: ""
        property string icon: ""
        property bool busy: false
        property color from: root.palette.accentBlue
        property color to: root.palette.accentIndigo
        property real greyFrom: 0.55
        property real greyTo: 0.45
        property color shadowColor: "transparent"
        property bool active: true
        signal tapped()
        width: parent ? parent.width : 0
        height: 48
        radius: 13
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: wide.active ? wide.from : Qt.rgba(root.palette.textMuted.r, root.palette.textMuted.g, root.palette.textMuted.b, wide.greyFrom) }
            GradientStop { position: 1; color: wide.active ? wide.to : Qt.rgba(root.palette.textMuted.r, root.palette.textMuted.g, root.palette.textMuted.b, wide.greyTo) }
        }
        // The coloured shadow of the enabled face (none while greyed out).
        Rectangle {
            z: -1
            visible: wide.active && wide.shadowColor.a > 0
            anchors { fill: parent; topMargin: 3; bottomMargin: -3 }
            radius: wide.radius
            color: Qt.rgba(wide.shadowColor.r, wide.shadowColor.g, wide.shadowColor.b, 0.3)
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            width: Math.min(implicitWidth, wide.width - 24)
            BusyIndicator {
                visible: wide.busy
                running: visible
                width: 20; height: 20
                scale: 0.85
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: !wide.busy && wide.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                font.family: OrloKit.symbolFamily
                text: wide.icon.length > 0 ? OrloKit.symbol(wide.icon) : ""
                color: "white"
                font.pixelSize: 14
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: wide.label
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
            }
        }
        MouseArea { anchors.fill: parent; enabled: wide.active; onClicked: wide.tapped() }
    }

    component SmallButton: Rectangle {
        id: small
        property string label: ""
        property color fill: root.palette.accentBlue
        property color ink: "white"
        signal tapped()
        width: smallText.implicitWidth + 22
        height: 30
        radius: 9
        color: small.fill
        Text {
            id: smallText
            anchors.centerIn: parent
            text: small.label
            color: small.ink
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        MouseArea { anchors.fill: parent; onClicked: small.tapped() }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: content.implicitHeight + 32
        clip: true

        Column {
            id: content
            x: 16
            width: scroller.width - 32
            spacing: 14

            // ---- list ----
            Column {
                width: parent.width
                spacing: 14
                visible: ctl.step === OrloPersonalVoiceSheetController.List

                // Which voice speaks for the assistant, the quota, and where recordings go.
                OrloGlassModifier {
                    objectName: "pvActiveVoiceCard"
                    width: parent.width
                    height: activeCard.implicitHeight + 28
                    palette: root.palette
                    shape: "roundedRectangle"
                    cornerRadius: 15
                    tintOpacity: 0.07
                    strokeWidth: 1
                    shadowRadius: 8
                    shadowY: 3
                    interactive: true
                    Column {
                        id: activeCard
                        x: 14; y: 14
                        width: parent.width - 28
                        spacing: 10
                        Item {
                            width: parent.width
                            height: 40
                            Rectangle {
                                id: activeDisc
                                width: 40; height: 40; radius: 20
                                anchors.verticalCenter: parent.verticalCenter
                                gradient: Gradient {
                                    GradientStop { position: 0; color: Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.24) }
                                    GradientStop { position: 1; color: Qt.rgba(root.palette.accentIndigo.r, root.palette.accentIndigo.g, root.palette.accentIndigo.b, 0.24) }
                                }
                                Text {
                                    anchors.centerIn: parent
                                    font.family: OrloKit.symbolFamily
                                    text: OrloKit.symbol("person.wave.2.fill")
                                    color: root.palette.accentBlue
                                    font.pixelSize: 17
                                }
                            }
                            Column {
                                anchors { left: activeDisc.right; leftMargin: 10; right: quotaBadge.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                                spacing: 2
                                Text {
                                    text: root.tx("Active Ovalin Voice", "Giọng đang dùng cho Ovalin")
                                    color: root.palette.textMuted
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "pvActiveVoiceName"
                                    width: parent.width
                                    text: ctl.activeVoiceName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: root.palette.textPrimary
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                }
                            }
                            Rectangle {
                                id: quotaBadge
                                objectName: "pvQuotaBadge"
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                width: quotaText.implicitWidth + 16
                                height: quotaText.implicitHeight + 7
                                radius: height / 2
                                color: Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.14)
                                Text {
                                    id: quotaText
                                    anchors.centerIn: parent
                                    text: root.voiceState ? root.voiceState.quotaBadgeText : ""
                                    color: root.palette.accentBlue
                                    font.family: "monospace"
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: privacyNote.implicitHeight + 20
                            radius: 10
                            color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, root.palette.isDark ? 0.12 : 0.08)
                            border.color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.28)
                            border.width: 1
                            Text {
                                id: privacyIcon
                                x: 10; y: 11
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol("lock.shield.fill")
                                color: root.palette.accentGreen
                                font.pixelSize: 13
                            }
                            Text {
                                id: privacyNote
                                x: privacyIcon.x + privacyIcon.width + 8; y: 10
                                width: parent.width - x - 10
                                wrapMode: Text.Wrap
                                text: root.tx("100% processed & stored locally on your paired PC (E2EE). Used solely to replace Ovalin's assistant voice; raw recordings are deleted immediately.",
                                              "100% xử lý cục bộ trên PC của bạn (mã hóa E2EE). Chỉ dùng thay thế giọng trợ lý Ovalin, tự xóa bản ghi gốc ngay sau khi trích xuất đặc trưng.")
                                color: root.palette.textSecondary
                                font.pixelSize: 12
                            }
                        }
                    }
                }

                ErrorBox {
                    visible: ctl.hasStatusBannerError && ctl.statusBannerError.length > 0
                    message: ctl.statusBannerError
                }

                // Paired: the create button (greyed out at the quota, with a note below it).
                Column {
                    width: parent.width
                    spacing: 8
                    visible: root.paired
                    WideButton {
                        objectName: "pvCreate"
                        icon: "mic.fill"
                        label: root.tx("Create Personal Voice (Live Mic)", "Tạo Giọng Cá Nhân Mới (Ghi âm trực tiếp)")
                        active: !(root.voiceState && root.voiceState.isQuotaReached)
                        shadowColor: root.palette.accentBlue
                        onTapped: ctl.startCreate()
                    }
                    Text {
                        objectName: "pvQuotaNote"
                        visible: root.voiceState !== null && root.voiceState.isQuotaReached
                        x: 4
                        width: parent.width - 8
                        wrapMode: Text.Wrap
                        text: root.vi ? "Đã đạt giới hạn " + (root.voiceState ? root.voiceState.quotaBadgeText : "") + ". Hãy xóa bớt một giọng cũ bên dưới trước khi tạo giọng mới."
                                      : "Reached " + (root.voiceState ? root.voiceState.quotaBadgeText : "") + ". Delete an older voice below before enrolling another one."
                        color: root.palette.accentAmber
                        font.pixelSize: 12
                    }
                }
                WarningCard {
                    objectName: "pvUnpairedCard"
                    visible: !root.paired
                    title: root.tx("PC Not Paired", "Chưa ghép nối máy tính Ovalin")
                    message: root.tx("Scan the QR code to pair with your Ovalin PC to create and use Personal Voice locally.",
                                     "Hãy quét mã QR ghép nối với Ovalin trên PC để tạo và sử dụng Giọng Cá Nhân hoàn toàn cục bộ.")
                }

                // The voices: the built-in one first, then the PC's in its order.
                Column {
                    width: parent.width
                    spacing: 10
                    Item {
                        width: parent.width
                        height: 20
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.tx("Assistant Voices", "Danh sách giọng trợ lý")
                            color: root.palette.textSecondary
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        BusyIndicator {
                            objectName: "pvListSpinner"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            visible: ctl.isLoadingList
                            running: visible
                            width: 24; height: 24
                            scale: 0.75
                        }
                    }

                    Rectangle {
                        objectName: "pvDefaultRow"
                        readonly property bool isActive: ctl.builtInVoiceActive
                        readonly property bool playing: root.recorder.isPlayingPreview && root.recorder.playingPreviewKey === "default"
                        id: defaultRow
                        width: parent.width
                        height: 64
                        radius: 14
                        color: root.palette.bgCard
                        border.color: defaultRow.isActive ? Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.45) : root.palette.borderSubtle
                        border.width: defaultRow.isActive ? 1.4 : 1
                        Rectangle {
                            id: defaultAvatar
                            x: 13
                            anchors.verticalCenter: parent.verticalCenter
                            width: 38; height: 38; radius: 19
                            color: Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.16)
                            Text {
                                anchors.centerIn: parent
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol("sparkles")
                                color: root.palette.accentBlue
                                font.pixelSize: 16
                            }
                        }
                        Column {
                            anchors { left: defaultAvatar.right; leftMargin: 11; right: defaultControls.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                            spacing: 3
                            Row {
                                spacing: 6
                                Text {
                                    text: root.tx("Default Orlo Voice", "Giọng Orlo mặc định")
                                    color: root.palette.textPrimary
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                }
                                ActiveBadge { objectName: "pvDefaultActive"; visible: defaultRow.isActive }
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: root.tx("Standard Ovalin assistant voice", "Giọng trợ lý tiêu chuẩn của Ovalin")
                                color: root.palette.textMuted
                                font.pixelSize: 12
                            }
                        }
                        Row {
                            id: defaultControls
                            anchors { right: parent.right; rightMargin: 13; verticalCenter: parent.verticalCenter }
                            spacing: 6
                            visible: root.paired
                            Item {
                                objectName: "pvDefaultPreview"
                                readonly property bool loading: ctl.loadingPreviewKey === "default"
                                readonly property bool blocked: ctl.loadingPreviewKey.length > 0 && !loading
                                Accessible.name: root.tx("Preview default voice", "Nghe thử giọng mặc định")
                                width: 34; height: 34
                                opacity: blocked ? 0.4 : 1
                                BusyIndicator { anchors.centerIn: parent; visible: parent.loading; running: visible; width: 30; height: 30; scale: 0.75 }
                                Text {
                                    anchors.centerIn: parent
                                    visible: !parent.loading
                                    font.family: OrloKit.symbolFamily
                                    text: OrloKit.symbol(defaultRow.playing ? "stop.circle.fill" : "play.circle.fill")
                                    color: defaultRow.playing ? root.palette.accentRed : root.palette.accentBlue
                                    font.pixelSize: 24
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: !parent.blocked
                                    onClicked: { OrloKit.lightImpact(); ctl.togglePreview("default", ctl.builtInPreviewLang()) }
                                }
                            }
                            Text {
                                visible: defaultRow.isActive
                                anchors.verticalCenter: parent.verticalCenter
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol("checkmark.circle.fill")
                                color: root.palette.accentGreen
                                font.pixelSize: 20
                            }
                            Rectangle {
                                objectName: "pvDefaultUse"
                                visible: !defaultRow.isActive
                                readonly property bool selecting: ctl.selectingVoiceKey === "default"
                                anchors.verticalCenter: parent.verticalCenter
                                width: useText.implicitWidth + 22
                                height: useText.implicitHeight + 12
                                radius: height / 2
                                color: root.palette.accentBlue
                                opacity: ctl.selectingVoiceKey.length > 0 && !selecting ? 0.5 : 1
                                BusyIndicator { anchors.centerIn: parent; visible: parent.selecting; running: visible; width: 22; height: 22; scale: 0.75 }
                                Text {
                                    id: useText
                                    anchors.centerIn: parent
                                    visible: !parent.selecting
                                    text: root.tx("Use", "Chọn")
                                    color: "white"
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: ctl.selectingVoiceKey.length === 0
                                    onClicked: { OrloKit.mediumImpact(); ctl.performSelectVoice("default") }
                                }
                            }
                        }
                    }

                    Repeater {
                        model: root.voiceState ? root.voiceState.voices : []
                        delegate: Rectangle {
                            id: voiceRow
                            required property var modelData
                            readonly property bool isActive: ctl.isVoiceKeyActive(modelData.voiceKey, modelData.id)
                            readonly property bool playing: root.recorder.isPlayingPreview && root.recorder.playingPreviewKey === modelData.voiceKey
                            readonly property bool loadingPreview: ctl.loadingPreviewKey === modelData.voiceKey
                            readonly property bool deleting: ctl.deletingVoiceId === modelData.id
                            objectName: "personalVoiceRow"
                            width: content.width
                            height: rowColumn.implicitHeight + 26
                            radius: 14
                            color: root.palette.bgCard
                            border.color: voiceRow.isActive ? Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.45) : root.palette.borderSubtle
                            border.width: voiceRow.isActive ? 1.4 : 1
                            Column {
                                id: rowColumn
                                x: 13; y: 13
                                width: parent.width - 26
                                spacing: 10
                                Item {
                                    width: parent.width
                                    height: Math.max(38, rowTexts.implicitHeight)
                                    Rectangle {
                                        id: rowAvatar
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 38; height: 38; radius: 19
                                        gradient: Gradient {
                                            GradientStop { position: 0; color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.22) }
                                            GradientStop { position: 1; color: Qt.rgba(root.palette.accentCyan.r, root.palette.accentCyan.g, root.palette.accentCyan.b, 0.2) }
                                        }
                                        Text {
                                            anchors.centerIn: parent
                                            font.family: OrloKit.symbolFamily
                                            text: OrloKit.symbol("waveform")
                                            color: root.palette.accentGreen
                                            font.pixelSize: 16
                                        }
                                    }
                                    Column {
                                        id: rowTexts
                                        anchors { left: rowAvatar.right; leftMargin: 11; right: rowCheck.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                                        spacing: 3
                                        Row {
                                            spacing: 6
                                            Text {
                                                objectName: "pvVoiceName"
                                                width: Math.min(implicitWidth, rowTexts.width - (voiceRow.isActive ? 70 : 0))
                                                text: voiceRow.modelData.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: root.palette.textPrimary
                                                font.pixelSize: 14
                                                font.weight: Font.Bold
                                            }
                                            ActiveBadge { visible: voiceRow.isActive }
                                        }
                                        Row {
                                            spacing: 6
                                            Badge {
                                                label: voiceRow.modelData.lang.toUpperCase()
                                                ink: root.palette.accentBlue
                                                fill: root.palette.badgeBg
                                            }
                                            Badge {
                                                objectName: "pvStudioBadge"
                                                label: ctl.studioBadgeText(voiceRow.modelData.takesFused)
                                                visible: label.length > 0
                                                ink: root.palette.accentGreen
                                                fill: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.14)
                                            }
                                            Badge {
                                                objectName: "pvDeviceBadge"
                                                label: ctl.deviceBadgeText(voiceRow.modelData.enrolledFromDevice)
                                                visible: label.length > 0
                                                ink: root.palette.textMuted
                                                fill: root.palette.badgeBg
                                                weight: Font.DemiBold
                                            }
                                            Text {
                                                objectName: "pvCreatedDate"
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: ctl.createdDateText(voiceRow.modelData.createdAtUtc)
                                                textFormat: Text.PlainText
                                                visible: text.length > 0
                                                color: root.palette.textMuted
                                                font.family: "monospace"
                                                font.pixelSize: 11
                                            }
                                        }
                                    }
                                    Text {
                                        id: rowCheck
                                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                        width: voiceRow.isActive ? implicitWidth : 0
                                        visible: voiceRow.isActive
                                        font.family: OrloKit.symbolFamily
                                        text: OrloKit.symbol("checkmark.circle.fill")
                                        color: root.palette.accentGreen
                                        font.pixelSize: 20
                                    }
                                }
                                Item {
                                    width: parent.width
                                    height: 32
                                    Row {
                                        spacing: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        Rectangle {
                                            objectName: "pvPreview"
                                            readonly property bool blocked: ctl.loadingPreviewKey.length > 0 && !voiceRow.loadingPreview
                                            readonly property color ink: voiceRow.playing ? root.palette.accentRed : root.palette.accentBlue
                                            width: previewFace.implicitWidth + 22
                                            height: previewFace.implicitHeight + 14
                                            radius: 9
                                            color: voiceRow.playing ? root.palette.dangerSoftBg : Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.12)
                                            opacity: blocked ? 0.5 : 1
                                            Row {
                                                id: previewFace
                                                anchors.centerIn: parent
                                                spacing: 5
                                                BusyIndicator { visible: voiceRow.loadingPreview; running: visible; width: 16; height: 16; scale: 0.7 }
                                                Text {
                                                    visible: !voiceRow.loadingPreview
                                                    font.family: OrloKit.symbolFamily
                                                    text: OrloKit.symbol(voiceRow.playing ? "stop.circle.fill" : "speaker.wave.2.fill")
                                                    color: parent.parent.ink
                                                    font.pixelSize: 12
                                                }
                                                Text {
                                                    text: voiceRow.playing ? root.tx("Stop", "Dừng nghe") : root.tx("Preview", "Nghe thử")
                                                    color: parent.parent.ink
                                                    font.pixelSize: 12
                                                    font.weight: Font.DemiBold
                                                }
                                            }
                                            MouseArea {
                                                anchors.fill: parent
                                                enabled: !parent.blocked
                                                onClicked: { OrloKit.lightImpact(); ctl.togglePreview(voiceRow.modelData.voiceKey, voiceRow.modelData.lang) }
                                            }
                                        }
                                        Rectangle {
                                            objectName: "pvSelect"
                                            visible: !voiceRow.isActive
                                            readonly property bool selecting: ctl.selectingVoiceKey === voiceRow.modelData.voiceKey
                                            width: selectFace.implicitWidth + 24
                                            height: selectFace.implicitHeight + 14
                                            radius: 9
                                            color: root.palette.accentBlue
                                            opacity: ctl.selectingVoiceKey.length > 0 && !selecting ? 0.5 : 1
                                            Row {
                                                id: selectFace
                                                anchors.centerIn: parent
                                                spacing: 5
                                                BusyIndicator { visible: parent.parent.selecting; running: visible; width: 16; height: 16; scale: 0.7 }
                                                Text {
                                                    visible: !parent.parent.selecting
                                                    font.family: OrloKit.symbolFamily
                                                    text: OrloKit.symbol("checkmark.circle.fill")
                                                    color: "white"
                                                    font.pixelSize: 12
                                                }
                                                Text {
                                                    text: root.tx("Set as Orlo Voice", "Đặt làm giọng Orlo")
                                                    color: "white"
                                                    font.pixelSize: 12
                                                    font.weight: Font.Bold
                                                }
                                            }
                                            MouseArea {
                                                anchors.fill: parent
                                                enabled: ctl.selectingVoiceKey.length === 0
                                                onClicked: { OrloKit.mediumImpact(); ctl.performSelectVoice(voiceRow.modelData.voiceKey) }
                                            }
                                        }
                                    }
                                    Rectangle {
                                        objectName: "pvDelete"
                                        Accessible.name: root.tx("Delete personal voice", "Xóa giọng cá nhân")
                                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                        width: 34; height: 32
                                        radius: 9
                                        color: root.palette.dangerSoftBg
                                        BusyIndicator { anchors.centerIn: parent; visible: voiceRow.deleting; running: visible; width: 26; height: 26; scale: 0.75 }
                                        Text {
                                            anchors.centerIn: parent
                                            visible: !voiceRow.deleting
                                            font.family: OrloKit.symbolFamily
                                            text: OrloKit.symbol("trash")
                                            color: root.palette.accentRed
                                            font.pixelSize: 14
                                        }
                                        MouseArea {
                                            anchors.fill: parent
                                            enabled: !voiceRow.deleting
                                            onClicked: ctl.askDelete(voiceRow.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "pvEmptyCard"
                        visible: root.voiceState !== null && root.voiceState.voices.length === 0 && !ctl.isLoadingList
                        width: parent.width
                        height: emptyColumn.implicitHeight + 28
                        radius: 13
                        color: root.palette.bgCard
                        border.color: root.palette.borderSubtle
                        border.width: 1
                        Column {
                            id: emptyColumn
                            x: 14; y: 14
                            width: parent.width - 28
                            spacing: 6
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: root.tx("No Personal Voices Yet", "Chưa có giọng cá nhân nào trên PC")
                                color: root.palette.textPrimary
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: root.tx("Tap \"Create Personal Voice\", accept the 3 legal checkboxes, and speak 5 short live takes (< 8s each) for the most natural assistant voice.",
                                              "Bấm \"Tạo Giọng Cá Nhân Mới\", xác nhận 3 cam kết pháp lý và đọc trực tiếp 5 câu ngắn (< 8 giây/câu) để Ovalin tái tạo màu giọng tự nhiên nhất.")
                                color: root.palette.textMuted
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }

            // ---- consent ----
            Column {
                width: parent.width
                spacing: 14
                visible: ctl.step === OrloPersonalVoiceSheetController.Consent

                // How the recordings are handled, before anything is recorded.
                Rectangle {
                    objectName: "pvPrivacyCard"
                    width: parent.width
                    height: privacyColumn.implicitHeight + 28
                    radius: 14
                    color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, root.palette.isDark ? 0.13 : 0.09)
                    border.color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.35)
                    border.width: 1.1
                    Column {
                        id: privacyColumn
                        x: 14; y: 14
                        width: parent.width - 28
                        spacing: 8
                        Row {
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol("lock.shield.fill")
                                color: root.palette.accentGreen
                                font.pixelSize: 17
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: privacyColumn.width - 25
                                wrapMode: Text.Wrap
                                text: root.tx("100% Local Processing & Voice Privacy", "100% Xử Lý Cục Bộ & Bảo Vệ Sinh Trắc Học")
                                color: root.palette.accentGreen
                                font.pixelSize: 14
                                font.weight: Font.Bold
                            }
                        }
                        Repeater {
                            model: root.vi
                                   ? ["Dữ liệu giọng nói truyền mã hóa E2EE trực tiếp tới PC của bạn, tuyệt đối không lưu lên đám mây.",
                                      "Tệp ghi âm .wav tạm trên iPhone và PC bị xóa ngay lập tức sau khi trích xuất vector đặc trưng không thể đảo ngược.",
                                      "Bắt buộc ghi âm trực tiếp qua micro với bộ 5 câu ngắn (< 8 giây/câu) kèm mã 4 số ngẫu nhiên — không cho phép tải file âm thanh có sẵn."]
                                   : ["Voice audio is sent end-to-end encrypted directly to your paired PC and never stored in the cloud.",
                                      "Temporary .wav recordings on iPhone and PC are deleted immediately after extracting non-reversible voice embeddings.",
                                      "Live microphone recording of 5 short takes (< 8s each) with a single-use 4-digit code is mandatory — pre-recorded file uploads are strictly blocked."]
                            delegate: Item {
                                required property string modelData
                                width: privacyColumn.width
                                height: bulletText.implicitHeight
                                Rectangle { x: 0; y: 5.5; width: 5; height: 5; radius: 2.5; color: root.palette.accentGreen }
                                Text {
                                    id: bulletText
                                    x: 12
                                    width: parent.width - 12
                                    wrapMode: Text.Wrap
                                    text: parent.modelData
                                    color: root.palette.textSecondary
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }

                // Prompt language and the new voice's name.
                Rectangle {
                    width: parent.width
                    height: langColumn.implicitHeight + 28
                    radius: 14
                    color: root.palette.bgCard
                    border.color: root.palette.borderSubtle
                    border.width: 1
                    Column {
                        id: langColumn
                        x: 14; y: 14
                        width: parent.width - 28
                        spacing: 10
                        Text {
                            text: root.tx("Verification Prompt Language", "Ngôn ngữ câu đọc xác thực")
                            color: root.palette.textSecondary
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: [{code: "vi", title: "Tiếng Việt"}, {code: "en", title: "English"}]
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property bool selected: ctl.enrollLang === modelData.code
                                    objectName: "pvLang_" + modelData.code
                                    width: (langColumn.width - 8) / 2
                                    height: chipText.implicitHeight + 17
                                    radius: 10
                                    color: selected ? root.palette.accentBlue : root.palette.bgPrimary
                                    border.color: selected ? "transparent" : root.palette.borderSubtle
                                    border.width: 1
                                    Text {
                                        id: chipText
                                        anchors.centerIn: parent
                                        text: parent.modelData.title
                                        color: parent.selected ? "white" : root.palette.textSecondary
                                        font.pixelSize: 13
                                        font.weight: parent.selected ? Font.Bold : Font.Medium
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: { OrloKit.lightImpact(); ctl.enrollLang = parent.modelData.code }
                                    }
                                }
                            }
                        }
                        Item { width: 1; height: 2 }
                        Text {
                            text: root.tx("Voice profile name (optional)", "Tên giọng cá nhân (tùy chọn)")
                            color: root.palette.textSecondary
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                        TextField {
                            id: nameField
                            objectName: "pvName"
                            width: parent.width
                            leftPadding: 12; rightPadding: 12; topPadding: 10; bottomPadding: 10
                            placeholderText: root.tx("e.g., My Voice", "VD: Giọng của tôi")
                            placeholderTextColor: root.palette.textMuted
                            color: root.palette.textPrimary
                            font.pixelSize: 14
                            text: ctl.displayNameDraft
                            background: Rectangle {
                                radius: 10
                                color: root.palette.bgPrimary
                                border.color: root.palette.borderSubtle
                                border.width: 1
                            }
                            onTextEdited: {
                                ctl.displayNameDraft = text
                                if (text !== ctl.displayNameDraft)
                                    text = ctl.displayNameDraft
                            }
                        }
                    }
                }

                // The three consents, all required.
                Column {
                    width: parent.width
                    spacing: 10
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: root.tx("Mandatory Legal Consent (all 3 required)", "Xác nhận bắt buộc (cần bật đủ cả 3 mục)")
                        color: root.palette.textSecondary
                        font.pixelSize: 13
                        font.weight: Font.Bold
                    }
                    Repeater {
                        model: [
                            {key: "owner",
                             en: "1. Voice Ownership & Legal Consent", vi: "1. Quyền sở hữu & sự đồng ý hợp pháp",
                             bodyEn: "I confirm this is my own voice, or I have explicit legal consent from the voice owner.",
                             bodyVi: "Tôi xác nhận đây là giọng nói của chính tôi, hoặc tôi đã có sự đồng ý rõ ràng và hợp pháp trực tiếp từ chủ sở hữu giọng nói."},
                            {key: "impersonation",
                             en: "2. No Impersonation or Fraud", vi: "2. Không mạo danh, lừa đảo hay bôi nhọ",
                             bodyEn: "I commit NOT to use this voice to impersonate others, commit fraud, defame, or deceive anyone.",
                             bodyVi: "Tôi cam kết KHÔNG sử dụng giọng trợ lý này để mạo danh người khác, lừa đảo, phát tán thông tin sai lệch hay gây tổn hại đến bất kỳ ai."},
                            {key: "responsibility",
                             en: "3. Legal Responsibility & Compliance", vi: "3. Trách nhiệm cá nhân & tuân thủ pháp luật",
                             bodyEn: "I accept full personal and legal responsibility for all usage and agree to comply with all applicable laws.",
                             bodyVi: "Tôi tự chịu hoàn toàn trách nhiệm cá nhân và pháp lý đối với việc sử dụng giọng nói cá nhân này và tuân thủ mọi quy định pháp luật hiện hành."}
                        ]
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            readonly property bool on: modelData.key === "owner" ? ctl.consentOwner
                                                       : modelData.key === "impersonation" ? ctl.consentNoImpersonation
                                                       : ctl.consentResponsibility
                            objectName: "pvConsent_" + modelData.key
                            width: content.width
                            height: cardColumn.implicitHeight + 24
                            radius: 12
                            color: card.on ? Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, root.palette.isDark ? 0.12 : 0.08)
                                           : root.palette.bgCard
                            border.color: card.on ? Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.45) : root.palette.borderSubtle
                            border.width: 1
                            Text {
                                id: tick
                                x: 12; y: 13
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol(card.on ? "checkmark.circle.fill" : "circle")
                                color: card.on ? root.palette.accentGreen : root.palette.textMuted
                                font.pixelSize: 21
                            }
                            Column {
                                id: cardColumn
                                x: tick.x + tick.width + 10; y: 12
                                width: parent.width - x - 12
                                spacing: 3
                                Text {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: root.vi ? card.modelData.vi : card.modelData.en
                                    color: root.palette.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                }
                                Text {
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    text: root.vi ? card.modelData.bodyVi : card.modelData.bodyEn
                                    color: root.palette.textSecondary
                                    font.pixelSize: 12
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    OrloKit.lightImpact()
                                    if (card.modelData.key === "owner") ctl.consentOwner = !ctl.consentOwner
                                    else if (card.modelData.key === "impersonation") ctl.consentNoImpersonation = !ctl.consentNoImpersonation
                                    else ctl.consentResponsibility = !ctl.consentResponsibility
                                }
                            }
                        }
                    }
                }

                Column {
                    objectName: "pvMicWarning"
                    width: parent.width
                    spacing: 8
                    visible: ctl.micPermissionDenied
                    ErrorBox {
                        message: root.tx("Microphone access is denied. Please enable Microphone permission in iOS Settings for Ovalin.",
                                         "Quyền Micro đang bị tắt. Vui lòng bật quyền Micro trong Cài đặt iOS cho Ovalin để ghi âm trực tiếp.")
                    }
                    Rectangle {
                        objectName: "pvOpenSettings"
                        width: openSettingsText.implicitWidth + 24
                        height: openSettingsText.implicitHeight + 16
                        radius: 9
                        color: Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.14)
                        Text {
                            id: openSettingsText
                            anchors.centerIn: parent
                            text: root.tx("Open iOS Settings", "Mở Cài đặt iOS")
                            color: root.palette.accentBlue
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        MouseArea { anchors.fill: parent; onClicked: ctl.openAppSettings() }
                    }
                }
                ErrorBox {
                    visible: ctl.hasEnrollError && ctl.enrollErrorMsg.length > 0
                    message: ctl.enrollErrorMsg
                }
                WideButton {
                    objectName: "pvAgree"
                    icon: "mic.fill"
                    busy: ctl.isRequestingChallenge
                    label: ctl.isRequestingChallenge ? root.tx("Generating 4-digit challenge...", "Đang tạo mã xác thực 4 số...")
                                                     : root.tx("I Agree & Open Microphone", "Tôi đồng ý & Mở Micro")
                    from: root.palette.accentGreen
                    to: root.palette.accentBlue
                    greyFrom: 0.45
                    greyTo: 0.35
                    active: ctl.allConsentsAccepted && !ctl.isRequestingChallenge
                    onTapped: { OrloKit.mediumImpact(); ctl.requestChallengeAndEnterRecordStep() }
                }
            }

            // ---- record ----
            Column {
                width: parent.width
                spacing: 14
                visible: ctl.step === OrloPersonalVoiceSheetController.Record

                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        text: root.tx("Sentence ", "Câu ") + ctl.currentStepIndex + "/" + ctl.recordTotalSteps
                        color: root.palette.textPrimary
                        font.pixelSize: 16
                        font.weight: Font.Black
                    }
                    Text {
                        text: ctl.completedSteps < 1 ? root.tx("Studio 5 takes", "Studio 5 câu")
                                                     : root.vi ? "Đã xong " + ctl.completedSteps + "/" + ctl.recordTotalSteps
                                                               : ctl.completedSteps + "/" + ctl.recordTotalSteps + " done"
                        color: ctl.completedSteps < 1 ? root.palette.accentIndigo : root.palette.accentGreen
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "pvCountdown"
                        text: ctl.isChallengeExpired ? root.tx("Session expired", "Phiên đã hết hạn")
                                                     : Math.floor(ctl.remainingCountdownSec / 60) + ":" + String(ctl.remainingCountdownSec % 60).padStart(2, "0")
                        color: ctl.isChallengeExpired ? root.palette.accentRed : root.palette.textMuted
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                }
                Text {
                    visible: ctl.recordIsConsentStep && ctl.recordCodeDigits.length > 0
                    text: root.tx("4-DIGIT VERIFICATION CODE · STEP 1 (SPEAK EACH DIGIT)", "MÃ XÁC THỰC 4 SỐ · CÂU 1 (ĐỌC RÕ TỪNG CHỮ SỐ)")
                    color: root.palette.textMuted
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 8
                    visible: ctl.recordIsConsentStep && ctl.recordCodeDigits.length > 0
                    Repeater {
                        model: ctl.recordCodeDigits.split("")
                        delegate: Rectangle {
                            required property string modelData
                            width: 44; height: 52; radius: 10
                            color: root.palette.bgCard
                            border.color: root.palette.borderSubtle
                            opacity: ctl.isChallengeExpired ? 0.45 : 1
                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: root.palette.textPrimary
                                font.pixelSize: 24
                                font.weight: Font.Black
                            }
                        }
                    }
                }
                Text {
                    objectName: "pvSentence"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: ctl.recordSentence
                    color: root.palette.textPrimary
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: ctl.recordIsConsentStep
                          ? root.tx("Read the consent line including all 4 digits clearly in ~3–7 seconds.", "Đọc rõ câu xác nhận kèm 4 chữ số trên trong khoảng 3–7 giây.")
                          : root.tx("Speak naturally and clearly as in normal conversation (min 2.2s, auto-stops at 7.9s).", "Giữ nhịp nói tự nhiên, rõ chữ như đang trò chuyện (tối thiểu 2.2s, tự dừng ở 7.9s).")
                    color: root.palette.textMuted
                    font.pixelSize: 12
                }

                // The live level.
                Row {
                    objectName: "pvWaveform"
                    height: 44
                    spacing: 3
                    Repeater {
                        model: root.recorder.waveformLevels
                        delegate: Rectangle {
                            required property real modelData
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: Math.max(4, 44 * modelData)
                            radius: 3
                            color: root.recorder.isRecording ? root.palette.accentRed : root.palette.textMuted
                            opacity: root.recorder.isRecording ? 1 : 0.45
                        }
                    }
                }
                Text {
                    visible: root.recorder.isRecording
                    text: root.recorder.elapsedSec < ctl.recordMinDurationSec
                          ? root.tx("Recording take ", "Đang thu câu ") + ctl.currentStepIndex + "/" + ctl.recordTotalSteps + "..."
                          : root.tx("Recording... Tap Stop when done", "Đang thu... Đọc xong nhấn Dừng")
                    color: root.recorder.elapsedSec < ctl.recordMinDurationSec ? root.palette.textPrimary : root.palette.accentGreen
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    visible: ctl.stepSuccessBanner.length > 0 && !ctl.hasEnrollError
                    width: parent.width
                    height: bannerText.implicitHeight + 20
                    radius: 12
                    color: Qt.rgba(root.palette.accentGreen.r, root.palette.accentGreen.g, root.palette.accentGreen.b, 0.14)
                    Text {
                        id: bannerText
                        x: 12; y: 10
                        width: parent.width - 24
                        wrapMode: Text.Wrap
                        text: ctl.stepSuccessBanner
                        color: root.palette.accentGreen
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                ErrorBox {
                    visible: ctl.hasEnrollError && ctl.enrollErrorMsg.length > 0
                    message: ctl.enrollErrorMsg
                    detail: ctl.enrollHeardInfo
                }

                // The bottom area.
                Item {
                    width: parent.width
                    height: bottomColumn.implicitHeight
                    Column {
                        id: bottomColumn
                        width: parent.width
                        spacing: 10
                        Text {
                            visible: ctl.recordBottomState === "enrolling"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.tx("Verifying sentence ", "Đang xác thực câu ") + ctl.currentStepIndex + "/" + ctl.recordTotalSteps + root.tx(" on PC...", " trên PC...")
                            color: root.palette.textSecondary
                            font.pixelSize: 13
                        }
                        WideButton {
                            objectName: "pvStop"
                            visible: ctl.recordBottomState === "recording"
                            label: (ctl.currentStepIndex < ctl.recordTotalSteps ? root.tx("Stop & Verify Sentence ", "Dừng & Lưu câu ")
                                                                                 : root.tx("Stop & Finish Sentence ", "Dừng & Hoàn tất câu ")) + ctl.currentStepIndex + "/" + ctl.recordTotalSteps
                            from: root.palette.accentRed
                            to: "#EA580C"
                            onTapped: { OrloKit.mediumImpact(); ctl.stopAndSubmitRecording() }
                        }
                        Text {
                            objectName: "pvCancelTake"
                            visible: ctl.recordBottomState === "recording"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.tx("Cancel Take", "Hủy lượt ghi này")
                            color: root.palette.textMuted
                            font.pixelSize: 13
                            MouseArea { anchors.fill: parent; onClicked: { OrloKit.lightImpact(); root.recorder.cancelRecording() } }
                        }
                        WideButton {
                            objectName: "pvNewSet"
                            visible: ctl.recordBottomState === "blocked"
                            label: ctl.isRequestingChallenge ? "…" : root.tx("Get New 5-Sentence Set", "Nhận bộ 5 câu & mã 4 số mới")
                            from: root.palette.accentBlue
                            to: root.palette.accentBlue
                            active: !ctl.isRequestingChallenge
                            onTapped: { OrloKit.mediumImpact(); ctl.refreshChallengePrompt() }
                        }
                        WideButton {
                            objectName: "pvRecord"
                            visible: ctl.recordBottomState === "record"
                            label: (ctl.hasEnrollError ? root.tx("Retry Sentence ", "Ghi lại câu ") : root.tx("Record Sentence ", "Ghi âm câu ")) + ctl.currentStepIndex + "/" + ctl.recordTotalSteps
                            from: root.palette.accentRed
                            to: root.palette.accentIndigo
                            onTapped: { OrloKit.mediumImpact(); ctl.beginLiveRecording() }
                        }
                    }
                }
            }
        }
    }

    // ---- delete confirmation ----
    Rectangle {
        objectName: "pvDeleteConfirm"
        anchors.fill: parent
        visible: ctl.showDeleteConfirm
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 80
            height: alertColumn.implicitHeight + 32
            radius: 14
            color: root.palette.bgElevated
            Column {
                id: alertColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.tx("Delete Personal Voice?", "Xóa giọng cá nhân?")
                    color: root.palette.textPrimary
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: ctl.pendingDeleteVoice ? "\"" + ctl.pendingDeleteVoice.name + "\"" : ""
                    color: root.palette.textSecondary
                    font.pixelSize: 13
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    SmallButton {
                        objectName: "pvDeleteCancel"
                        label: root.tx("Cancel", "Hủy")
                        fill: root.palette.bgCard
                        ink: root.palette.textPrimary
                        onTapped: ctl.cancelDelete()
                    }
                    SmallButton {
                        objectName: "pvDeleteConfirmButton"
                        label: root.tx("Delete", "Xóa vĩnh viễn")
                        fill: root.palette.accentRed
                        onTapped: ctl.confirmDelete()
                    }
                }
            }
        }
    }
}
