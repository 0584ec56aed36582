import QtQuick
import Ovalin

// The personal-voice sheet's first screen: the active voice with the quota and where recordings go,
// the error box, the create button (or the not-paired card) and the voices, the built-in one first.
Column {
    id: screen
    objectName: "voiceListContent"

    property OrloPersonalVoiceSheetController controller
    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property bool vi: screen.lang.trim().toLowerCase().startsWith("vi")
    readonly property var voiceState: screen.store ? screen.store.personalVoiceState : null
    readonly property bool paired: screen.store && screen.store.prefs ? screen.store.prefs.isPaired : false
    readonly property var ctl: screen.controller

    function tx(en, viText) { return screen.vi ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 14

    // Which voice speaks for the assistant, the quota, and where recordings go.
    OrloGlassModifier {
        objectName: "pvActiveVoiceCard"
        width: parent.width
        height: activeCard.implicitHeight + 28
        palette: screen.palette
        shape: "roundedRectangle"
        cornerRadius: 15
        tintOpacity: 0.07
        strokeWidth: 1
        shadowRadius: 8
        shadowY: 3
        interactive: true
        Column {
            id: activeCard
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
            Item {
                width: parent.width
                height: 40
                Rectangle {
                    id: activeDisc
                    width: 40
                    height: 40
                    radius: 20
                    anchors.verticalCenter: parent.verticalCenter
                    gradient: Gradient {
                        orientation: Gradient.Vertical
                        GradientStop { position: 0; color: screen.fade(screen.palette.accentBlue, 0.24) }
                        GradientStop { position: 1; color: screen.fade(screen.palette.accentIndigo, 0.24) }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: OrloKit.symbol("person.wave.2.fill")
                        font: OrloKit.font("symbol", 17, Font.DemiBold)
                        color: screen.palette.accentBlue
                    }
                }
                Column {
                    anchors { left: activeDisc.right; leftMargin: 10; right: quotaBadge.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    spacing: 2
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        text: screen.tx("Active Ovalin Voice", "Giọng đang dùng cho Ovalin")
                        color: screen.palette.textMuted
                        font: OrloKit.font("system", 11.5, Font.DemiBold)
                    }
                    Text {
                        objectName: "pvActiveVoiceName"
                        width: parent.width
                        text: screen.ctl.activeVoiceName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: screen.palette.textPrimary
                        font: OrloKit.font("system", 15, Font.Bold)
                    }
                }
                Rectangle {
                    id: quotaBadge
                    objectName: "pvQuotaBadge"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: quotaText.implicitWidth + 16
                    height: quotaText.implicitHeight + 7
                    radius: height / 2
                    color: screen.fade(screen.palette.accentBlue, 0.14)
                    Text {
                        id: quotaText
                        anchors.centerIn: parent
                        text: screen.voiceState ? screen.voiceState.quotaBadgeText : ""
                        textFormat: Text.PlainText
                        color: screen.palette.accentBlue
                        font: OrloKit.font("DejaVu Sans Mono", 10.5, Font.Bold)
                    }
                }
            }
            // Where the recordings go; "end-to-end encrypted" only where the pairing is sealed.
            Rectangle {
                width: parent.width
                height: privacyNote.implicitHeight + 20
                radius: 10
                color: screen.fade(screen.palette.accentGreen, screen.palette.isDark ? 0.12 : 0.08)
                border.color: screen.fade(screen.palette.accentGreen, 0.28)
                border.width: 1
                Text {
                    id: privacyIcon
                    x: 10
                    y: 11
                    text: OrloKit.symbol("lock.shield.fill")
                    font: OrloKit.font("symbol", 13, Font.DemiBold)
                    color: screen.palette.accentGreen
                }
                Text {
                    id: privacyNote
                    objectName: "pvPrivacyNote"
                    x: privacyIcon.x + privacyIcon.width + 8
                    y: 10
                    width: parent.width - x - 10
                    wrapMode: Text.Wrap
                    text: screen.ctl.listPrivacyNote
                    color: screen.palette.textSecondary
                    font: OrloKit.font("system", 11.5)
                }
            }
        }
    }

    OrloPersonalVoiceErrorBox {
        objectName: "pvListError"
        width: parent.width
        visible: screen.ctl.hasStatusBannerError && screen.ctl.statusBannerError.length > 0
        palette: screen.palette
        message: screen.ctl.statusBannerError
    }

    // Paired: the create button (greyed out at the quota, with a note below it).
    Column {
        width: parent.width
        spacing: 8
        visible: screen.paired
        OrloPersonalVoiceWideButton {
            objectName: "pvCreate"
            readonly property bool quotaReached: screen.voiceState !== null && screen.voiceState.isQuotaReached
            width: parent.width
            palette: screen.palette
            icon: "mic.fill"
            iconSize: 14
            labelSize: 14
            verticalPadding: 13
            radius: 13
            label: screen.tx("Create Personal Voice (Live Mic)", "Tạo Giọng Cá Nhân Mới (Ghi âm trực tiếp)")
            from: screen.palette.accentBlue
            to: screen.palette.accentIndigo
            greyFrom: screen.fade(screen.palette.textMuted, 0.55)
            greyTo: screen.fade(screen.palette.textMuted, 0.45)
            active: !quotaReached
            shadowColor: screen.palette.accentBlue
            shadowOpacity: 0.3
            shadowBlur: 8
            shadowOffsetY: 3
            onTapped: screen.ctl.startCreate()
        }
        Text {
            objectName: "pvQuotaNote"
            visible: screen.voiceState !== null && screen.voiceState.isQuotaReached
            x: 4
            width: parent.width - 8
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: screen.vi ? "Đã đạt giới hạn " + (screen.voiceState ? screen.voiceState.quotaBadgeText : "") + ". Hãy xóa bớt một giọng cũ bên dưới trước khi tạo giọng mới."
                            : "Reached " + (screen.voiceState ? screen.voiceState.quotaBadgeText : "") + ". Delete an older voice below before enrolling another one."
            color: screen.palette.accentAmber
            font: OrloKit.font("system", 11.5)
        }
    }
    OrloPersonalVoiceWarningCard {
        objectName: "pvUnpairedCard"
        width: parent.width
        visible: !screen.paired
        palette: screen.palette
        title: screen.tx("PC Not Paired", "Chưa ghép nối máy tính Ovalin")
        message: screen.tx("Scan the QR code to pair with your Ovalin PC to create and use Personal Voice locally.",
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
                text: screen.tx("Assistant Voices", "Danh sách giọng trợ lý")
                color: screen.palette.textSecondary
                font: OrloKit.font("system", 12.5, Font.Bold)
            }
            OrloPersonalVoiceSpinner {
                objectName: "pvListSpinner"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                visible: screen.ctl.isLoadingList
                tint: screen.palette.textMuted
                scale: 0.75
            }
        }

        OrloDefaultVoiceRow {
            width: parent.width
            controller: screen.ctl
            palette: screen.palette
            lang: screen.lang
            paired: screen.paired
        }

        Repeater {
            model: screen.voiceState ? screen.voiceState.voices : []
            delegate: OrloPersonalVoiceRow {
                required property var modelData
                width: screen.width
                voice: modelData
                controller: screen.ctl
                palette: screen.palette
                lang: screen.lang
            }
        }

        Rectangle {
            objectName: "pvEmptyCard"
            visible: screen.voiceState !== null && screen.voiceState.voices.length === 0 && !screen.ctl.isLoadingList
            width: parent.width
            height: emptyColumn.implicitHeight + 28
            radius: 13
            color: screen.palette.bgCard
            border.color: screen.palette.borderSubtle
            border.width: 1
            Column {
                id: emptyColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 6
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: screen.tx("No Personal Voices Yet", "Chưa có giọng cá nhân nào trên PC")
                    color: screen.palette.textPrimary
                    font: OrloKit.font("system", 13, Font.DemiBold)
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: screen.tx("Tap \"Create Personal Voice\", accept the 3 legal checkboxes, and speak 5 short live takes (< 8s each) for the most natural assistant voice.",
                                    "Bấm \"Tạo Giọng Cá Nhân Mới\", xác nhận 3 cam kết pháp lý và đọc trực tiếp 5 câu ngắn (< 8 giây/câu) để Ovalin tái tạo màu giọng tự nhiên nhất.")
                    textFormat: Text.PlainText
                    color: screen.palette.textMuted
                    font: OrloKit.font("system", 12)
                }
            }
        }
    }
}
