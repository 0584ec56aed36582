import QtQuick
import Ovalin

// The built-in assistant voice's row of the voice list: its avatar and texts, and while a PC is
// paired its preview button and either the checkmark (active) or the Use button.
Rectangle {
    id: row

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    property bool paired: false
    readonly property var ctl: row.controller
    readonly property bool isActive: row.ctl.builtInVoiceActive
    readonly property bool playing: row.ctl.recorder.isPlayingPreview && row.ctl.recorder.playingPreviewKey === "default"

    function tx(en, viText) { return row.lang.trim().toLowerCase().startsWith("vi") ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    objectName: "pvDefaultRow"
    implicitWidth: 358
    height: 64
    radius: 14
    color: row.palette.bgCard
    border.color: row.isActive ? row.fade(row.palette.accentGreen, 0.45) : row.palette.borderSubtle
    border.width: row.isActive ? 1.4 : 1

    Rectangle {
        id: avatar
        x: 13
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        radius: 19
        color: row.fade(row.palette.accentBlue, 0.16)
        Text {
            anchors.centerIn: parent
            text: OrloKit.symbol("sparkles")
            font: OrloKit.font("symbol", 16, Font.DemiBold)
            color: row.palette.accentBlue
        }
    }
    Column {
        anchors { left: avatar.right; leftMargin: 11; right: controls.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
        spacing: 3
        Row {
            spacing: 6
            Text {
                text: row.tx("Default Orlo Voice", "Giọng Orlo mặc định")
                color: row.palette.textPrimary
                font: OrloKit.font("system", 14, Font.Bold)
            }
            OrloPersonalVoiceActiveBadge {
                objectName: "pvDefaultActive"
                visible: row.isActive
                anchors.verticalCenter: parent.verticalCenter
                palette: row.palette
                lang: row.lang
            }
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: row.tx("Standard Ovalin assistant voice", "Giọng trợ lý tiêu chuẩn của Ovalin")
            color: row.palette.textMuted
            font: OrloKit.font("system", 11.5)
        }
    }
    Row {
        id: controls
        anchors { right: parent.right; rightMargin: 13; verticalCenter: parent.verticalCenter }
        spacing: 6
        visible: row.paired
        width: row.paired ? implicitWidth : 0
        Item {
            objectName: "pvDefaultPreview"
            readonly property bool loading: row.ctl.loadingPreviewKey === "default"
            readonly property bool blocked: row.ctl.loadingPreviewKey.length > 0 && !loading
            width: 34
            height: 34
            opacity: blocked ? 0.4 : 1
            OrloPersonalVoiceSpinner {
                anchors.centerIn: parent
                visible: parent.loading
                tint: row.palette.textMuted
                scale: 0.75
            }
            Text {
                anchors.centerIn: parent
                visible: !parent.loading
                text: OrloKit.symbol(row.playing ? "stop.circle.fill" : "play.circle.fill")
                font: OrloKit.font("symbol", 24)
                color: row.playing ? row.palette.accentRed : row.palette.accentBlue
            }
            OrloPressable {
                name: row.tx("Preview default voice", "Nghe thử giọng mặc định")
                checkable: true
                checked: row.playing
                enabled: !parent.blocked
                onActivated: { OrloKit.lightImpact(); row.ctl.togglePreview("default", row.ctl.builtInPreviewLang()) }
            }
        }
        Text {
            visible: row.isActive
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("checkmark.circle.fill")
            font: OrloKit.font("symbol", 20)
            color: row.palette.accentGreen
        }
        Rectangle {
            objectName: "pvDefaultUse"
            visible: !row.isActive
            readonly property bool selecting: row.ctl.selectingVoiceKey === "default"
            anchors.verticalCenter: parent.verticalCenter
            width: useText.implicitWidth + 22
            height: useText.implicitHeight + 12
            radius: height / 2
            color: row.palette.accentBlue
            opacity: row.ctl.selectingVoiceKey.length > 0 && !selecting ? 0.5 : 1
            OrloPersonalVoiceSpinner {
                anchors.centerIn: parent
                visible: parent.selecting
                tint: "white"
                scale: 0.75
            }
            Text {
                id: useText
                anchors.centerIn: parent
                opacity: parent.selecting ? 0 : 1
                text: row.tx("Use", "Chọn")
                color: "white"
                font: OrloKit.font("system", 12, Font.Bold)
            }
            OrloPressable {
                name: useText.text
                enabled: row.ctl.selectingVoiceKey.length === 0
                onActivated: { OrloKit.mediumImpact(); row.ctl.performSelectVoice("default") }
            }
        }
    }
}
