import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// What answers as Orlo's brain: the agent on the PC, or a model API with the user's own key. The
// drafts and the save belong to the settings sheet's controller; the card draws them and forwards
// taps. The key field is masked unless the user shows it, never filled from the PC and emptied after
// each save.
OrloSettingsCard {
    id: root

    property QtObject store: null
    property string lang: "en"
    property QtObject controller: null

    readonly property bool apiMode: root.controller ? root.controller.brainModeDraft === "api" : false
    readonly property bool keySetOnServer: root.store ? root.store.serverSettings.orloApiKeySet : false
    readonly property bool saving: root.controller ? root.controller.isSavingBrain : false
    readonly property color fieldFill: root.palette.isDark ? Qt.rgba(7 / 255, 8 / 255, 13 / 255, 1)
                                                           : root.palette.bgPrimary

    objectName: "aiBrainSourceCard"

    OrloSettingsSectionTitle {
        palette: root.palette
        title: OrloKit.t("AI Brain Source", root.lang)
        icon: "cpu"
    }

    Column {
        width: parent.width
        spacing: 6
        OrloBrainOptionRow {
            objectName: "brainOptionAgent"
            width: parent.width
            palette: root.palette
            title: OrloKit.t("Direct at Agent (PC)", root.lang)
            selected: root.controller ? root.controller.brainModeDraft === "agent" : false
            onTapped: if (root.controller) root.controller.chooseBrainAgent()
        }
        OrloBrainOptionRow {
            objectName: "brainOptionApi"
            width: parent.width
            palette: root.palette
            title: OrloKit.t("Load Custom API into Orlo", root.lang)
            selected: root.apiMode
            onTapped: if (root.controller) root.controller.chooseBrainApi()
        }
    }

    // The custom-API panel.
    Column {
        objectName: "brainApiPanel"
        visible: root.apiMode
        width: parent.width
        topPadding: 4
        spacing: 9

        Text {
            text: OrloKit.t("AI Provider", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11.5, Font.DemiBold)
            color: root.palette.textMuted
        }
        OrloLiquidSegmentBar {
            objectName: "providerBar"
            width: parent.width
            palette: root.palette
            accentTinted: true
            options: [{ id: "gemini", title: "Gemini" }, { id: "openai", title: "OpenAI" },
                      { id: "anthropic", title: "Claude" }]
            selectedId: root.controller ? root.controller.apiProviderDraft : "gemini"
            onSelect: id => { if (root.controller) root.controller.changeProvider(id) }
        }
        Item {
            width: parent.width
            height: keyHeader.implicitHeight
            Text {
                id: keyHeader
                text: "API Key"
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11.5, Font.DemiBold)
                color: root.palette.textMuted
            }
            Text {
                objectName: "apiKeySavedNote"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.keySetOnServer
                text: OrloKit.t("API Key saved on server", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 10.5, Font.DemiBold)
                color: root.palette.accentGreen
            }
        }
        Rectangle {
            width: parent.width
            height: keyField.implicitHeight + 16
            radius: 10
            antialiasing: true
            color: root.fieldFill
            border.width: 1
            border.color: root.palette.borderSubtle
            TextField {
                id: keyField
                objectName: "apiKeyField"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - showButton.width
                padding: 0
                background: null
                echoMode: root.controller && root.controller.showApiKeyPlain ? TextInput.Normal : TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                  | (echoMode === TextInput.Password ? Qt.ImhHiddenText : 0)
                placeholderText: "AIza… · sk-… · sk-ant-…"
                Accessible.name: keyHeader.text
                placeholderTextColor: root.palette.textMuted
                font: OrloKit.font("system", 13)
                color: root.palette.textPrimary
                text: root.controller ? root.controller.apiKeyDraft : ""
                onTextEdited: if (root.controller) root.controller.apiKeyDraft = text
                // Read through the stand-in below: Qt would give the masked key in clear.
                Accessible.ignored: true
            }
            OrloMaskedTextAccessible {
                objectName: "apiKeyFieldAccessible"
                anchors.fill: keyField
                input: keyField
                Accessible.name: "API Key"
            }
            Rectangle {
                id: showButton
                objectName: "apiKeyShowToggle"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: showLabel.implicitWidth + 16
                height: showLabel.implicitHeight + 10
                radius: 7
                color: root.palette.bgPrimary
                Text {
                    id: showLabel
                    anchors.centerIn: parent
                    text: root.controller && root.controller.showApiKeyPlain ? OrloKit.t("Hide", root.lang)
                                                                             : OrloKit.t("Show", root.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 11, Font.DemiBold)
                    color: root.palette.textSecondary
                }
                OrloPressable {
                    name: showLabel.text
                    onActivated: if (root.controller) root.controller.showApiKeyPlain = !root.controller.showApiKeyPlain
                }
            }
        }
        Text {
            text: OrloKit.t("Model (optional)", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11.5, Font.DemiBold)
            color: root.palette.textMuted
        }
        Rectangle {
            width: parent.width
            height: modelField.implicitHeight + 16
            radius: 10
            antialiasing: true
            color: root.fieldFill
            border.width: 1
            border.color: root.palette.borderSubtle
            TextField {
                id: modelField
                objectName: "apiModelField"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20
                padding: 0
                background: null
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                placeholderText: root.controller ? root.controller.apiModelPlaceholder : ""
                Accessible.name: OrloKit.t("Model (optional)", root.lang)
                placeholderTextColor: root.palette.textMuted
                font: OrloKit.font("system", 13)
                color: root.palette.textPrimary
                text: root.controller ? root.controller.apiModelDraft : ""
                onTextEdited: if (root.controller) root.controller.apiModelDraft = text
            }
        }
        Rectangle {
            objectName: "brainSaveButton"
            width: parent.width
            height: saveRow.implicitHeight + 20
            radius: 10
            antialiasing: true
            color: root.palette.accentBlue
            opacity: root.saving ? 0.85 : 1
            Row {
                id: saveRow
                anchors.centerIn: parent
                spacing: 6
                BusyIndicator {
                    visible: root.saving
                    running: root.saving
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    palette.dark: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.saving ? OrloKit.t("Saving...", root.lang) : OrloKit.t("Save AI Config", root.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 13, Font.Bold)
                    color: "white"
                }
            }
            OrloPressable {
                name: root.saving ? OrloKit.t("Saving...", root.lang) : OrloKit.t("Save AI Config", root.lang)
                enabled: !root.saving
                onActivated: if (root.controller) root.controller.saveBrainApiConfig()
            }
        }
    }
}
