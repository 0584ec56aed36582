import QtQuick
import Ovalin

// How the assistant listens, speaks and routes work: the personal-voice entry, ten switches (half of
// them settings of the PC, half of the phone) and the link to the system's shortcuts. Every switch
// shows the stored or mirrored value; a flip goes through OrloSettingsCardRules.setSwitch.
OrloSettingsCard {
    id: root

    property QtObject store: null
    property string lang: "en"
    // The settings sheet's controller, which presents the personal-voice sheet over the sheet.
    property QtObject controller: null

    signal personalVoiceRequested()

    readonly property QtObject prefs: root.store ? root.store.prefs : null
    readonly property var voiceRow: {
        // Redrawn when the voice list or the pairing changes.
        const state = root.store ? root.store.personalVoiceState : null
        const paired = root.prefs ? root.prefs.isPaired : false
        return OrloSettingsCardRules.personalVoiceRow(root.store, root.lang)
    }

    function switchValue(key) {
        if (!root.store)
            return false
        const pc = root.store.serverSettings
        switch (key) {
        case "auto_route_pinned": return pc.autoRoutePinned
        case "auto_speak": return pc.autoSpeak
        case "narrate_ide_tasks": return pc.narrateIdeTasks
        case "play_on_pc": return pc.playOnPc
        case "passive_hotword": return pc.passiveHotword
        }
        return root.prefs ? !!root.prefs[key] : false
    }

    function openPersonalVoice() {
        OrloKit.lightImpact()
        if (root.controller && typeof root.controller.openPersonalVoiceSheet === "function")
            root.controller.openPersonalVoiceSheet()
        root.personalVoiceRequested()
    }

    objectName: "voiceAndBehaviorTogglesCard"

    OrloSettingsSectionTitle {
        palette: root.palette
        title: OrloKit.t("Voice & Behavior", root.lang)
        icon: "waveform"
    }

    // The personal-voice row.
    Rectangle {
        objectName: "personalVoiceRow"
        width: parent.width
        height: Math.max(voiceIcon.height, voiceTexts.implicitHeight) + 18
        radius: 12
        antialiasing: true
        color: root.palette.bgElevated
        border.width: 0.75
        border.color: root.palette.borderSubtle

        Rectangle {
            id: voiceIcon
            x: 11
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            radius: 17
            color: root.palette.bgElevated
            Text {
                objectName: "personalVoiceIcon"
                anchors.centerIn: parent
                text: OrloKit.symbol("person.wave.2.fill")
                font: OrloKit.font("symbol", 14.5, Font.DemiBold)
                color: root.voiceRow.active ? root.palette.accentBlue : root.palette.textPrimary
            }
        }
        Column {
            id: voiceTexts
            anchors.left: voiceIcon.right
            anchors.leftMargin: 11
            anchors.right: trailing.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.voiceRow.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: OrloKit.font("system", 13.5, Font.Bold)
                color: root.palette.textPrimary
            }
            Row {
                spacing: 5
                width: parent.width
                Rectangle {
                    objectName: "personalVoiceDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: root.voiceRow.active ? root.palette.accentGreen : root.palette.accentBlue
                }
                Text {
                    objectName: "personalVoiceName"
                    width: parent.width - 11
                    text: root.voiceRow.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: OrloKit.font("system", 11.5, Font.Medium)
                    color: root.palette.textMuted
                }
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            OrloSettingsBadge {
                objectName: "personalVoiceBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.voiceRow.showBadge
                palette: root.palette
                text: root.voiceRow.badge
                monospaced: true
                horizontalPadding: 8
                verticalPadding: 3.5
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol("chevron.right")
                font: OrloKit.font("symbol", 11.5, Font.DemiBold)
                color: root.palette.textMuted
            }
        }
        OrloPressable {
            name: root.voiceRow.title
            description: root.voiceRow.name
            onActivated: root.openPersonalVoice()
        }
    }

    Repeater {
        model: OrloSettingsCardRules.switchRows(null, root.lang)
        delegate: OrloSettingsToggleRow {
            required property var modelData
            objectName: "toggleRow_" + modelData.key
            switchName: "switch_" + modelData.key
            width: parent ? parent.width : 0
            palette: root.palette
            title: modelData.title
            subtitle: modelData.subtitle
            checked: root.switchValue(modelData.key)
            onToggled: value => OrloSettingsCardRules.setSwitch(root.store, modelData.key, value)
        }
    }

    // The link to the system's shortcuts.
    Item {
        objectName: "shortcutsRow"
        width: parent.width
        height: Math.max(shortcutsLabel.implicitHeight, 18) + 12
        Text {
            id: wand
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("wand.and.stars")
            font: OrloKit.font("symbol", 13.5, Font.DemiBold)
            color: root.palette.accentIndigo
        }
        Text {
            id: shortcutsLabel
            anchors.left: wand.right
            anchors.leftMargin: 10
            anchors.right: arrow.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.t("Open Apple Shortcuts for Siri", root.lang)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 13.5, Font.Medium)
            color: root.palette.textPrimary
        }
        Text {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol("arrow.up.right")
            font: OrloKit.font("symbol", 12, Font.DemiBold)
            color: root.palette.textMuted
        }
        OrloPressable {
            name: shortcutsLabel.text
            role: Accessible.Link
            onActivated: {
                OrloKit.lightImpact()
                OrloSettingsCardRules.openShortcuts(root.store, root.lang)
            }
        }
    }
}
