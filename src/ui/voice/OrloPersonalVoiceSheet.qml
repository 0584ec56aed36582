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
        Row {
            x: 12; y: 12
            spacing: 8
            Text {
                font.family: OrloKit.symbolFamily
                text: OrloKit.symbol("exclamationmark.triangle")
                color: root.palette.accentRed
                font.pixelSize: 15
            }
            Column {
                id: errorColumn
                spacing: 4
                width: parent.parent.width - 48
                Text {
                    width: parent.width
                    text: message
                    wrapMode: Text.Wrap
                    color: root.palette.textPrimary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    visible: detail.length > 0
                    text: detail
                    wrapMode: Text.Wrap
                    color: root.palette.textMuted
                    font.pixelSize: 12
                }
            }
        }
    }

    component WideButton: Rectangle {
        id: wide
        property string label: ""
        property color from: root.palette.accentBlue
        property color to: root.palette.accentIndigo
        property bool active: true
        signal tapped()
        width: parent ? parent.width : 0
        height: 48
        radius: 13
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: wide.active ? wide.from : Qt.rgba(root.palette.textMuted.r, root.palette.textMuted.g, root.palette.textMuted.b, 0.55) }
            GradientStop { position: 1; color: wide.active ? wide.to : Qt.rgba(root.palette.textMuted.r, root.palette.textMuted.g, root.palette.textMuted.b, 0.45) }
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: wide.label
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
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
                spacing: 12
                visible: ctl.step === OrloPersonalVoiceSheetController.List

                Rectangle {
                    visible: !root.paired
                    width: parent.width
                    height: warnText.implicitHeight + 24
                    radius: 12
                    color: Qt.rgba(root.palette.accentAmber.r, root.palette.accentAmber.g, root.palette.accentAmber.b, 0.14)
                    Text {
                        id: warnText
                        x: 12; y: 12
                        width: parent.width - 24
                        wrapMode: Text.Wrap
                        text: root.tx("Pair with your Ovalin PC first. Personal Voice runs locally on your PC.",
                                      "Cần ghép nối với máy tính Ovalin trước. Giọng Cá Nhân chạy cục bộ trên PC.")
                        color: root.palette.textPrimary
                        font.pixelSize: 13
                    }
                }

                ErrorBox {
                    visible: ctl.hasStatusBannerError
                    message: ctl.statusBannerError
                }

                Row {
                    spacing: 8
                    visible: root.voiceState !== null
                    Text {
                        text: root.tx("Voices on PC", "Giọng trên PC")
                        color: root.palette.textSecondary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: root.voiceState ? root.voiceState.quotaBadgeText : ""
                        color: root.voiceState && root.voiceState.isQuotaReached ? root.palette.accentRed : root.palette.accentIndigo
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }
                }

                WideButton {
                    objectName: "pvCreate"
                    label: root.tx("Create Personal Voice (Live Mic)", "Tạo Giọng Cá Nhân Mới (Ghi âm trực tiếp)")
                    active: !(root.voiceState && root.voiceState.isQuotaReached)
                    onTapped: ctl.startCreate()
                }

                // The built-in voice.
                Rectangle {
                    objectName: "pvDefaultRow"
                    width: parent.width
                    height: 58
                    radius: 13
                    color: root.palette.bgCard
                    border.color: root.palette.borderSubtle
                    Column {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: root.tx("Default Orlo Voice", "Giọng Orlo mặc định")
                            color: root.palette.textPrimary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            visible: ctl.builtInVoiceActive
                            text: root.tx("Active", "Đang dùng")
                            color: root.palette.accentGreen
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                    }
                    Row {
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        spacing: 8
                        SmallButton {
                            objectName: "pvDefaultPreview"
                            readonly property bool playing: root.recorder.isPlayingPreview && root.recorder.playingPreviewKey === "default"
                            label: playing ? root.tx("Stop", "Dừng nghe") : (ctl.loadingPreviewKey === "default" ? "…" : root.tx("Preview", "Nghe thử"))
                            fill: playing ? root.palette.dangerSoftBg : Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.12)
                            ink: playing ? root.palette.accentRed : root.palette.accentBlue
                            onTapped: { OrloKit.lightImpact(); ctl.togglePreview("default", ctl.builtInPreviewLang()) }
                        }
                        SmallButton {
                            visible: !ctl.builtInVoiceActive
                            label: root.tx("Use", "Chọn")
                            onTapped: { OrloKit.mediumImpact(); ctl.performSelectVoice("default") }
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
                        objectName: "personalVoiceRow"
                        width: content.width
                        height: 96
                        radius: 13
                        color: root.palette.bgCard
                        border.color: voiceRow.isActive ? root.palette.accentGreen : root.palette.borderSubtle
                        Column {
                            x: 14; y: 12
                            width: parent.width - 28
                            spacing: 10
                            Row {
                                spacing: 8
                                Text {
                                    text: voiceRow.modelData.name
                                    color: root.palette.textPrimary
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    text: voiceRow.modelData.lang.toUpperCase() + " · " + voiceRow.modelData.takesFused + " takes"
                                    color: root.palette.textMuted
                                    font.pixelSize: 12
                                }
                                Text {
                                    visible: voiceRow.isActive
                                    text: root.tx("Active", "Đang dùng")
                                    color: root.palette.accentGreen
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                }
                            }
                            Row {
                                spacing: 8
                                SmallButton {
                                    objectName: "pvPreview"
                                    label: voiceRow.playing ? root.tx("Stop", "Dừng nghe") : (ctl.loadingPreviewKey === voiceRow.modelData.voiceKey ? "…" : root.tx("Preview", "Nghe thử"))
                                    fill: voiceRow.playing ? root.palette.dangerSoftBg : Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g, root.palette.accentBlue.b, 0.12)
                                    ink: voiceRow.playing ? root.palette.accentRed : root.palette.accentBlue
                                    onTapped: { OrloKit.lightImpact(); ctl.togglePreview(voiceRow.modelData.voiceKey, voiceRow.modelData.lang) }
                                }
                                SmallButton {
                                    objectName: "pvSelect"
                                    visible: !voiceRow.isActive
                                    label: root.tx("Set as Orlo Voice", "Đặt làm giọng Orlo")
                                    onTapped: { OrloKit.mediumImpact(); ctl.performSelectVoice(voiceRow.modelData.voiceKey) }
                                }
                                SmallButton {
                                    objectName: "pvDelete"
                                    label: OrloKit.symbol("trash")
                                    fill: root.palette.dangerSoftBg
                                    ink: root.palette.accentRed
                                    onTapped: ctl.askDelete(voiceRow.modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            // ---- consent ----
            Column {
                width: parent.width
                spacing: 12
                visible: ctl.step === OrloPersonalVoiceSheetController.Consent

                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.tx("Your voice stays on your PC. Takes are sent end-to-end encrypted and deleted from this phone right away.",
                                  "Giọng của bạn được lưu trên PC. Bản ghi được gửi mã hóa đầu cuối và xóa khỏi điện thoại ngay.")
                    color: root.palette.textSecondary
                    font.pixelSize: 13
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: [{code: "vi", title: "Tiếng Việt"}, {code: "en", title: "English"}]
                        delegate: SmallButton {
                            required property var modelData
                            objectName: "pvLang_" + modelData.code
                            label: modelData.title
                            fill: ctl.enrollLang === modelData.code ? root.palette.accentBlue : root.palette.bgCard
                            ink: ctl.enrollLang === modelData.code ? "white" : root.palette.textPrimary
                            onTapped: { OrloKit.lightImpact(); ctl.enrollLang = modelData.code }
                        }
                    }
                }
                TextField {
                    id: nameField
                    objectName: "pvName"
                    width: parent.width
                    placeholderText: root.tx("Voice profile name", "Tên hồ sơ giọng")
                    text: ctl.displayNameDraft
                    onTextEdited: {
                        ctl.displayNameDraft = text
                        if (text !== ctl.displayNameDraft)
                            text = ctl.displayNameDraft
                    }
                }
                Repeater {
                    model: [
                        {key: "owner", en: "This is my own voice, or I have the speaker's consent.", vi: "Đây là giọng của tôi hoặc tôi có sự đồng ý của người nói."},
                        {key: "impersonation", en: "I will not use it to impersonate anyone or commit fraud.", vi: "Tôi không dùng để mạo danh hay lừa đảo."},
                        {key: "responsibility", en: "I am responsible for the content and follow the law.", vi: "Tôi chịu trách nhiệm về nội dung và tuân thủ pháp luật."}
                    ]
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        readonly property bool on: modelData.key === "owner" ? ctl.consentOwner
                                                   : modelData.key === "impersonation" ? ctl.consentNoImpersonation
                                                   : ctl.consentResponsibility
                        objectName: "pvConsent_" + modelData.key
                        width: content.width
                        height: cardText.implicitHeight + 24
                        radius: 12
                        color: root.palette.bgCard
                        border.color: card.on ? root.palette.accentGreen : root.palette.borderSubtle
                        Rectangle {
                            id: tick
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20; height: 20; radius: 6
                            color: card.on ? root.palette.accentGreen : "transparent"
                            border.color: card.on ? root.palette.accentGreen : root.palette.textMuted
                            border.width: 1.5
                            Text {
                                anchors.centerIn: parent
                                visible: card.on
                                font.family: OrloKit.symbolFamily
                                text: OrloKit.symbol("checkmark")
                                color: "white"
                                font.pixelSize: 13
                            }
                        }
                        Text {
                            id: cardText
                            x: 40
                            width: parent.width - 52
                            anchors.verticalCenter: parent.verticalCenter
                            wrapMode: Text.Wrap
                            text: root.vi ? card.modelData.vi : card.modelData.en
                            color: root.palette.textPrimary
                            font.pixelSize: 13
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
                ErrorBox {
                    visible: ctl.micPermissionDenied
                    message: root.tx("Microphone access is off for Ovalin.", "Ovalin chưa được phép dùng micro.")
                }
                ErrorBox {
                    visible: ctl.hasEnrollError && ctl.enrollErrorMsg.length > 0
                    message: ctl.enrollErrorMsg
                }
                WideButton {
                    objectName: "pvAgree"
                    label: ctl.isRequestingChallenge ? root.tx("Generating 4-digit challenge...", "Đang tạo mã xác thực 4 số...")
                                                     : root.tx("I Agree & Open Microphone", "Tôi đồng ý & Mở Micro")
                    from: root.palette.accentGreen
                    to: root.palette.accentBlue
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
