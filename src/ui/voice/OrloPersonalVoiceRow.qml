import QtQuick
import Ovalin

// One enrolled voice of the voice list: avatar, name (with the "Active" badge), the language, studio,
// device and date badges, and the preview, select and delete buttons. Everything about the voice
// comes from the PC and is shown as plain text.
Rectangle {
    id: row

    property var voice: ({})
    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property var ctl: row.controller
    readonly property bool isActive: row.ctl.isVoiceKeyActive(row.voice.voiceKey, row.voice.id)
    readonly property bool playing: row.ctl.recorder.isPlayingPreview && row.ctl.recorder.playingPreviewKey === row.voice.voiceKey
    readonly property bool loadingPreview: row.ctl.loadingPreviewKey === row.voice.voiceKey
    readonly property bool deleting: row.ctl.deletingVoiceId === row.voice.id

    function tx(en, viText) { return row.lang.trim().toLowerCase().startsWith("vi") ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    component Badge: Rectangle {
        property string label: ""
        property color ink: row.palette.accentBlue
        property color fill: row.palette.badgeBg
        property int weight: Font.Bold
        anchors.verticalCenter: parent.verticalCenter
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 3
        radius: height / 2
        color: fill
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: parent.label
            textFormat: Text.PlainText
            color: parent.ink
            font: OrloKit.font("DejaVu Sans Mono", 9.5, parent.weight)
        }
    }

    objectName: "personalVoiceRow"
    implicitWidth: 358
    height: rowColumn.implicitHeight + 26
    radius: 14
    color: row.palette.bgCard
    border.color: row.isActive ? row.fade(row.palette.accentGreen, 0.45) : row.palette.borderSubtle
    border.width: row.isActive ? 1.4 : 1

    Column {
        id: rowColumn
        x: 13
        y: 13
        width: parent.width - 26
        spacing: 10
        Item {
            width: parent.width
            height: Math.max(38, rowTexts.implicitHeight)
            Rectangle {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                radius: 19
                gradient: Gradient {
                    GradientStop { position: 0; color: row.fade(row.palette.accentGreen, 0.22) }
                    GradientStop { position: 1; color: row.fade(row.palette.accentCyan, 0.2) }
                }
                Text {
                    anchors.centerIn: parent
                    text: OrloKit.symbol("waveform")
                    font: OrloKit.font("symbol", 16, Font.DemiBold)
                    color: row.palette.accentGreen
                }
            }
            Column {
                id: rowTexts
                anchors { left: avatar.right; leftMargin: 11; right: check.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                spacing: 3
                Row {
                    spacing: 6
                    Text {
                        objectName: "pvVoiceName"
                        width: Math.min(implicitWidth, rowTexts.width - (row.isActive ? 70 : 0))
                        text: row.voice.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.palette.textPrimary
                        font: OrloKit.font("system", 14, Font.Bold)
                    }
                    OrloPersonalVoiceActiveBadge {
                        visible: row.isActive
                        anchors.verticalCenter: parent.verticalCenter
                        palette: row.palette
                        lang: row.lang
                    }
                }
                Row {
                    spacing: 6
                    Badge {
                        objectName: "pvLangBadge"
                        label: String(row.voice.lang).toUpperCase()
                    }
                    Badge {
                        objectName: "pvStudioBadge"
                        label: row.ctl.studioBadgeText(row.voice.takesFused)
                        visible: label.length > 0
                        ink: row.palette.accentGreen
                        fill: row.fade(row.palette.accentGreen, 0.14)
                    }
                    Badge {
                        objectName: "pvDeviceBadge"
                        label: row.ctl.deviceBadgeText(row.voice.enrolledFromDevice)
                        visible: label.length > 0
                        ink: row.palette.textMuted
                        weight: Font.DemiBold
                    }
                    Text {
                        objectName: "pvCreatedDate"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.ctl.createdDateText(row.voice.createdAtUtc)
                        textFormat: Text.PlainText
                        visible: text.length > 0
                        color: row.palette.textMuted
                        font: OrloKit.font("DejaVu Sans Mono", 10.5)
                    }
                }
            }
            Text {
                id: check
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: row.isActive ? implicitWidth : 0
                visible: row.isActive
                text: OrloKit.symbol("checkmark.circle.fill")
                font: OrloKit.font("symbol", 20)
                color: row.palette.accentGreen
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
                    readonly property bool blocked: row.ctl.loadingPreviewKey.length > 0 && !row.loadingPreview
                    readonly property color ink: row.playing ? row.palette.accentRed : row.palette.accentBlue
                    width: previewFace.implicitWidth + 22
                    height: previewFace.implicitHeight + 14
                    radius: 9
                    color: row.playing ? row.palette.dangerSoftBg : row.fade(row.palette.accentBlue, 0.12)
                    opacity: blocked ? 0.5 : 1
                    Row {
                        id: previewFace
                        anchors.centerIn: parent
                        spacing: 5
                        OrloPersonalVoiceSpinner {
                            visible: row.loadingPreview
                            width: 16
                            height: 16
                            tint: parent.parent.ink
                            scale: 0.7
                        }
                        Text {
                            visible: !row.loadingPreview
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol(row.playing ? "stop.circle.fill" : "speaker.wave.2.fill")
                            font: OrloKit.font("symbol", 12, Font.DemiBold)
                            color: parent.parent.ink
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.playing ? row.tx("Stop", "Dừng nghe") : row.tx("Preview", "Nghe thử")
                            color: parent.parent.ink
                            font: OrloKit.font("system", 12, Font.DemiBold)
                        }
                    }
                    OrloPressable {
                        name: row.playing ? row.tx("Stop", "Dừng nghe") : row.tx("Preview", "Nghe thử")
                        enabled: !parent.blocked
                        onActivated: { OrloKit.lightImpact(); row.ctl.togglePreview(row.voice.voiceKey, row.voice.lang) }
                    }
                }
                Rectangle {
                    objectName: "pvSelect"
                    visible: !row.isActive
                    readonly property bool selecting: row.ctl.selectingVoiceKey === row.voice.voiceKey
                    width: selectFace.implicitWidth + 24
                    height: selectFace.implicitHeight + 14
                    radius: 9
                    color: row.palette.accentBlue
                    opacity: row.ctl.selectingVoiceKey.length > 0 && !selecting ? 0.5 : 1
                    Row {
                        id: selectFace
                        anchors.centerIn: parent
                        spacing: 5
                        OrloPersonalVoiceSpinner {
                            visible: parent.parent.selecting
                            width: 16
                            height: 16
                            tint: "white"
                            scale: 0.7
                        }
                        Text {
                            visible: !parent.parent.selecting
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("checkmark.circle.fill")
                            font: OrloKit.font("symbol", 12, Font.DemiBold)
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.tx("Set as Orlo Voice", "Đặt làm giọng Orlo")
                            color: "white"
                            font: OrloKit.font("system", 12, Font.Bold)
                        }
                    }
                    OrloPressable {
                        name: row.tx("Set as Orlo Voice", "Đặt làm giọng Orlo")
                        enabled: row.ctl.selectingVoiceKey.length === 0
                        onActivated: { OrloKit.mediumImpact(); row.ctl.performSelectVoice(row.voice.voiceKey) }
                    }
                }
            }
            Rectangle {
                objectName: "pvDelete"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 34
                height: 32
                radius: 9
                color: row.palette.dangerSoftBg
                OrloPersonalVoiceSpinner {
                    anchors.centerIn: parent
                    visible: row.deleting
                    tint: row.palette.accentRed
                    scale: 0.75
                }
                Text {
                    anchors.centerIn: parent
                    visible: !row.deleting
                    text: OrloKit.symbol("trash")
                    font: OrloKit.font("symbol", 13.5, Font.DemiBold)
                    color: row.palette.accentRed
                }
                OrloPressable {
                    name: row.tx("Delete personal voice", "Xóa giọng cá nhân")
                    enabled: !row.deleting
                    onActivated: row.ctl.askDelete(row.voice.id)
                }
            }
        }
    }
}
