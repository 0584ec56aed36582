import QtQuick
import Ovalin

// The personal-voice sheet's live recording screen, top to bottom: the expired badge and the Refresh
// Set button, the progress card, the success banner, the code and sentence cards, the live waveform,
// the error box and the controls of the take. It keeps no state: everything comes from the controller
// and its recorder. There is no clock; an expired set shows only as the badge. It is the sheet's
// liveRecordContent column: its blocks start at its leading edge, 14 apart.
Column {
    id: screen
    objectName: "liveRecordContent"

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property bool vi: screen.lang.trim().toLowerCase().startsWith("vi")
    readonly property var ctl: screen.controller
    readonly property bool recording: screen.ctl.recorder.isRecording

    function tx(en, viText) { return screen.vi ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 14

    // 1. The expired badge, and the button that asks for a new set.
    Item {
        objectName: "pvTopRow"
        width: parent.width
        height: Math.max(expiredBadge.height, refreshSet.height)
        Rectangle {
            id: expiredBadge
            objectName: "pvExpiredBadge"
            visible: screen.ctl.showExpiredBadge
            anchors.verticalCenter: parent.verticalCenter
            width: expiredRow.implicitWidth + 20
            height: expiredRow.implicitHeight + 12
            radius: height / 2
            color: screen.fade(screen.palette.accentRed, 0.14)
            Row {
                id: expiredRow
                anchors.centerIn: parent
                spacing: 5
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("exclamationmark.triangle.fill")
                    font: OrloKit.font("symbol", 12, Font.DemiBold)
                    color: screen.palette.accentRed
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.tx("Session expired", "Phiên đã hết hạn")
                    font: OrloKit.font("system", 12, Font.Bold)
                    color: screen.palette.accentRed
                }
            }
        }
        Rectangle {
            id: refreshSet
            objectName: "pvRefreshSet"
            readonly property bool enabled_: !screen.recording && !screen.ctl.isEnrolling && !screen.ctl.isRequestingChallenge
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: refreshRow.implicitWidth + 22
            height: refreshRow.implicitHeight + 13
            radius: height / 2
            color: screen.fade(screen.palette.accentBlue, 0.14)
            opacity: enabled_ ? 1 : 0.5
            Row {
                id: refreshRow
                anchors.centerIn: parent
                spacing: 5
                OrloPersonalVoiceSpinner {
                    objectName: "pvRefreshSetSpinner"
                    visible: screen.ctl.isRequestingChallenge
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    tint: screen.palette.accentBlue
                    scale: 0.7
                }
                Text {
                    visible: !screen.ctl.isRequestingChallenge
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("arrow.clockwise")
                    font: OrloKit.font("symbol", 12, Font.Bold)
                    color: screen.palette.accentBlue
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.tx("Refresh Set", "Làm mới bộ câu")
                    font: OrloKit.font("system", 12, Font.Bold)
                    color: screen.palette.accentBlue
                }
            }
            OrloPressable {
                name: screen.tx("Refresh Set", "Làm mới bộ câu")
                enabled: parent.enabled_
                onActivated: { OrloKit.lightImpact(); screen.ctl.refreshChallengePrompt() }
            }
        }
    }

    // 2. Which sentence, how many are done.
    OrloPersonalVoiceProgressCard {
        width: parent.width
        controller: screen.ctl
        palette: screen.palette
        lang: screen.lang
    }

    // 3. The last take was accepted.
    Rectangle {
        objectName: "pvSuccessBanner"
        visible: screen.ctl.stepSuccessBanner.length > 0 && !screen.ctl.hasEnrollError
        width: parent.width
        height: bannerText.implicitHeight + 18
        radius: 11
        color: screen.fade(screen.palette.accentGreen, screen.palette.isDark ? 0.14 : 0.10)
        border.color: screen.fade(screen.palette.accentGreen, 0.32)
        border.width: 1
        Text {
            id: bannerIcon
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("checkmark.circle.fill")
            font: OrloKit.font("symbol", 14, Font.Bold)
            color: screen.palette.accentGreen
        }
        Text {
            id: bannerText
            x: bannerIcon.x + bannerIcon.width + 7
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 14
            wrapMode: Text.Wrap
            text: screen.ctl.stepSuccessBanner
            textFormat: Text.PlainText
            color: screen.palette.accentGreen
            font: OrloKit.font("system", 12, Font.DemiBold)
        }
    }

    // 4. The code to speak and the sentence to read.
    OrloPersonalVoiceSentenceCards {
        width: parent.width
        visible: screen.ctl.hasRecordStep
        controller: screen.ctl
        palette: screen.palette
        lang: screen.lang
    }

    // 5. The microphone's level and what the take is doing.
    OrloPersonalVoiceWaveformCard {
        width: parent.width
        controller: screen.ctl
        palette: screen.palette
    }

    // 6. What went wrong with the last take or set, and what the PC heard.
    OrloPersonalVoiceErrorBox {
        objectName: "pvRecordError"
        width: parent.width
        visible: screen.ctl.hasEnrollError && screen.ctl.enrollErrorMsg.length > 0
        palette: screen.palette
        message: screen.ctl.enrollErrorMsg
        detail: screen.ctl.enrollHeardInfo
    }

    // 7. Record, stop and cancel, a new set, or the notice while the PC checks the take.
    OrloPersonalVoiceRecordControls {
        width: parent.width
        controller: screen.ctl
        palette: screen.palette
        lang: screen.lang
    }
}
