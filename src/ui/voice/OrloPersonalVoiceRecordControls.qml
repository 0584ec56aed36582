import QtQuick
import Ovalin

// The bottom of the recording screen, the first case that applies: the notice while the PC checks a
// take; Stop and Cancel Take while one records; "Get New 5-Sentence Set" while the set is expired or
// refused; else the record button.
Column {
    id: controls

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property var ctl: controls.controller
    readonly property string state_: controls.ctl.recordBottomState

    function tx(en, viText) { return controls.lang.trim().toLowerCase().startsWith("vi") ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 10

    Rectangle {
        objectName: "pvEnrolling"
        visible: controls.state_ === "enrolling"
        width: parent.width
        height: enrollingColumn.implicitHeight + 28
        radius: 14
        color: controls.fade(controls.palette.accentBlue, 0.12)
        border.color: controls.fade(controls.palette.accentBlue, 0.32)
        border.width: 1
        OrloPersonalVoiceSpinner {
            id: enrollingSpinner
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            tint: controls.palette.accentBlue
        }
        Column {
            id: enrollingColumn
            x: enrollingSpinner.x + enrollingSpinner.width + 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 14
            spacing: 2
            Text {
                objectName: "pvEnrollingTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: controls.ctl.recordEnrollingTitle
                color: controls.palette.textPrimary
                font: OrloKit.font("system", 13, Font.Bold)
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: controls.tx("Temporary iPhone recording deleted immediately after E2EE transfer.",
                                  "Bản ghi tạm trên iPhone đã được xóa ngay sau khi gửi mã hóa E2EE.")
                color: controls.palette.textMuted
                font: OrloKit.font("system", 11)
            }
        }
    }

    OrloPersonalVoiceWideButton {
        objectName: "pvStop"
        visible: controls.state_ === "recording"
        width: parent.width
        palette: controls.palette
        icon: "stop.circle.fill"
        iconSize: 18
        labelSize: 15
        label: controls.ctl.recordStopLabel
        from: controls.palette.accentRed
        to: "#EA580C"
        shadowColor: controls.palette.accentRed
        shadowOpacity: 0.35
        onTapped: { OrloKit.mediumImpact(); controls.ctl.stopAndSubmitRecording() }
    }
    Rectangle {
        objectName: "pvCancelTake"
        visible: controls.state_ === "recording"
        width: parent.width
        height: cancelText.implicitHeight + 20
        radius: 11
        color: controls.palette.bgCard
        border.color: controls.palette.borderSubtle
        border.width: 1
        Text {
            id: cancelText
            anchors.centerIn: parent
            text: controls.tx("Cancel Take", "Hủy lượt ghi này")
            color: controls.palette.textSecondary
            font: OrloKit.font("system", 13, Font.DemiBold)
        }
        OrloPressable {
            name: cancelText.text
            onActivated: { OrloKit.lightImpact(); controls.ctl.recorder.cancelRecording() }
        }
    }

    OrloPersonalVoiceWideButton {
        objectName: "pvNewSet"
        visible: controls.state_ === "blocked"
        width: parent.width
        palette: controls.palette
        icon: "arrow.clockwise"
        iconSize: 14.5
        labelSize: 14.5
        busy: controls.ctl.isRequestingChallenge
        label: controls.tx("Get New 5-Sentence Set", "Nhận bộ 5 câu & mã 4 số mới")
        from: controls.palette.accentBlue
        to: controls.palette.accentBlue
        active: !controls.ctl.isRequestingChallenge
        opacity: active ? 1 : 0.6
        onTapped: { OrloKit.mediumImpact(); controls.ctl.refreshChallengePrompt() }
    }

    OrloPersonalVoiceWideButton {
        objectName: "pvRecord"
        visible: controls.state_ === "record"
        width: parent.width
        palette: controls.palette
        icon: "mic.fill"
        iconSize: 16
        labelSize: 15
        label: controls.ctl.recordButtonLabel
        from: controls.palette.accentRed
        to: controls.palette.accentIndigo
        shadowColor: controls.palette.accentRed
        shadowOpacity: 0.28
        onTapped: { OrloKit.mediumImpact(); controls.ctl.beginLiveRecording() }
    }
}
