import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The personal-voice sheet's consent screen: how the recordings are handled, the prompt language and
// the new voice's name, the three required consents, the microphone warning, the error box and the
// button that asks for the microphone and the PC's set of sentences.
Column {
    id: screen
    objectName: "legalConsentContent"

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property bool vi: screen.lang.trim().toLowerCase().startsWith("vi")
    readonly property var ctl: screen.controller

    function tx(en, viText) { return screen.vi ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 14

    // How the recordings are handled, before anything is recorded.
    Rectangle {
        objectName: "pvPrivacyCard"
        width: parent.width
        height: privacyColumn.implicitHeight + 28
        radius: 14
        color: screen.fade(screen.palette.accentGreen, screen.palette.isDark ? 0.13 : 0.09)
        border.color: screen.fade(screen.palette.accentGreen, 0.35)
        border.width: 1.1
        Column {
            id: privacyColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
            Row {
                spacing: 8
                Text {
                    id: privacyIcon
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("lock.shield.fill")
                    font: OrloKit.font("symbol", 17, Font.Bold)
                    color: screen.palette.accentGreen
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: privacyColumn.width - privacyIcon.width - 8
                    wrapMode: Text.Wrap
                    text: screen.tx("100% Local Processing & Voice Privacy", "100% Xử Lý Cục Bộ & Bảo Vệ Sinh Trắc Học")
                    color: screen.palette.accentGreen
                    font: OrloKit.font("system", 13.5, Font.Bold)
                }
            }
            Repeater {
                model: screen.vi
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
                    Rectangle { x: 0; y: 5.5; width: 5; height: 5; radius: 2.5; color: screen.palette.accentGreen }
                    Text {
                        id: bulletText
                        x: 12
                        width: parent.width - 12
                        wrapMode: Text.Wrap
                        text: parent.modelData
                        textFormat: Text.PlainText
                        color: screen.palette.textSecondary
                        font: OrloKit.font("system", 12)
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
        color: screen.palette.bgCard
        border.color: screen.palette.borderSubtle
        border.width: 1
        Column {
            id: langColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            Text {
                text: screen.tx("Verification Prompt Language", "Ngôn ngữ câu đọc xác thực")
                color: screen.palette.textSecondary
                font: OrloKit.font("system", 12, Font.Bold)
            }
            Row {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [{code: "vi", title: "Tiếng Việt"}, {code: "en", title: "English"}]
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool selected: screen.ctl.enrollLang === modelData.code
                        objectName: "pvLang_" + modelData.code
                        width: (langColumn.width - 8) / 2
                        height: chipText.implicitHeight + 17
                        radius: 10
                        color: selected ? screen.palette.accentBlue : screen.palette.bgPrimary
                        border.color: selected ? "transparent" : screen.palette.borderSubtle
                        border.width: 1
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData.title
                            color: parent.selected ? "white" : screen.palette.textSecondary
                            font: OrloKit.font("system", 12.5, parent.selected ? Font.Bold : Font.Medium)
                        }
                        OrloPressable {
                            name: parent.modelData.title
                            role: Accessible.RadioButton
                            checkable: true
                            checked: parent.selected
                            onActivated: { OrloKit.lightImpact(); screen.ctl.enrollLang = parent.modelData.code }
                        }
                    }
                }
            }
            Text {
                topPadding: 2
                text: screen.tx("Voice profile name (optional)", "Tên giọng cá nhân (tùy chọn)")
                color: screen.palette.textSecondary
                font: OrloKit.font("system", 12, Font.Bold)
            }
            TextField {
                objectName: "pvName"
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                placeholderText: screen.tx("e.g., My Voice", "VD: Giọng của tôi")
                Accessible.name: screen.tx("Voice profile name (optional)", "Tên giọng cá nhân (tùy chọn)")
                placeholderTextColor: screen.palette.textMuted
                color: screen.palette.textPrimary
                font: OrloKit.font("system", 13.5)
                text: screen.ctl.displayNameDraft
                background: Rectangle {
                    radius: 10
                    color: screen.palette.bgPrimary
                    border.color: screen.palette.borderSubtle
                    border.width: 1
                }
                onTextEdited: {
                    screen.ctl.displayNameDraft = text
                    if (text !== screen.ctl.displayNameDraft)
                        text = screen.ctl.displayNameDraft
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
            text: screen.tx("Mandatory Legal Consent (all 3 required)", "Xác nhận bắt buộc (cần bật đủ cả 3 mục)")
            color: screen.palette.textSecondary
            font: OrloKit.font("system", 12.5, Font.Bold)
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
            delegate: OrloPersonalVoiceConsentCard {
                required property var modelData
                objectName: "pvConsent_" + modelData.key
                width: screen.width
                palette: screen.palette
                title: screen.vi ? modelData.vi : modelData.en
                body: screen.vi ? modelData.bodyVi : modelData.bodyEn
                checked: modelData.key === "owner" ? screen.ctl.consentOwner
                    : modelData.key === "impersonation" ? screen.ctl.consentNoImpersonation
                    : screen.ctl.consentResponsibility
                onTapped: {
                    if (modelData.key === "owner") screen.ctl.consentOwner = !screen.ctl.consentOwner
                    else if (modelData.key === "impersonation") screen.ctl.consentNoImpersonation = !screen.ctl.consentNoImpersonation
                    else screen.ctl.consentResponsibility = !screen.ctl.consentResponsibility
                }
            }
        }
    }

    Column {
        objectName: "pvMicWarning"
        width: parent.width
        spacing: 8
        visible: screen.ctl.micPermissionDenied
        OrloPersonalVoiceErrorBox {
            width: parent.width
            palette: screen.palette
            message: screen.tx("Microphone access is denied. Please enable Microphone permission in iOS Settings for Ovalin.",
                               "Quyền Micro đang bị tắt. Vui lòng bật quyền Micro trong Cài đặt iOS cho Ovalin để ghi âm trực tiếp.")
        }
        Rectangle {
            objectName: "pvOpenSettings"
            width: openSettingsText.implicitWidth + 24
            height: openSettingsText.implicitHeight + 16
            radius: 9
            color: screen.fade(screen.palette.accentBlue, 0.14)
            Text {
                id: openSettingsText
                anchors.centerIn: parent
                text: screen.tx("Open iOS Settings", "Mở Cài đặt iOS")
                color: screen.palette.accentBlue
                font: OrloKit.font("system", 12.5, Font.Bold)
            }
            OrloPressable {
                name: openSettingsText.text
                onActivated: screen.ctl.openAppSettings()
            }
        }
    }
    OrloPersonalVoiceErrorBox {
        objectName: "pvConsentError"
        width: parent.width
        visible: screen.ctl.hasEnrollError && screen.ctl.enrollErrorMsg.length > 0
        palette: screen.palette
        message: screen.ctl.enrollErrorMsg
    }
    OrloPersonalVoiceWideButton {
        objectName: "pvAgree"
        width: parent.width
        palette: screen.palette
        icon: "mic.fill"
        iconSize: 14
        labelSize: 14.5
        verticalPadding: 13.5
        radius: 13
        busy: screen.ctl.isRequestingChallenge
        label: screen.ctl.isRequestingChallenge ? screen.tx("Generating 4-digit challenge...", "Đang tạo mã xác thực 4 số...")
                                                : screen.tx("I Agree & Open Microphone", "Tôi đồng ý & Mở Micro")
        from: screen.palette.accentGreen
        to: screen.palette.accentBlue
        greyFrom: screen.fade(screen.palette.textMuted, 0.45)
        greyTo: screen.fade(screen.palette.textMuted, 0.35)
        active: screen.ctl.allConsentsAccepted && !screen.ctl.isRequestingChallenge
        onTapped: { OrloKit.mediumImpact(); screen.ctl.requestChallengeAndEnterRecordStep() }
    }
}
