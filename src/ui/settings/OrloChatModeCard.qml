import QtQuick
import Ovalin

// Where typed and spoken requests go: the Orlo assistant or straight to the IDE's agent on the PC.
// The selection follows the PC's setting, which changes locally at once when an option is picked.
OrloSettingsCard {
    id: root

    property QtObject store: null
    property string lang: "en"

    readonly property string selectedMode: OrloSettingsCardRules.selectedChatMode(
        root.store ? root.store.serverSettings.chatTargetMode : "")

    objectName: "chatModeCard"

    OrloSettingsSectionTitle {
        palette: root.palette
        title: OrloKit.t("Chat Mode", root.lang)
        icon: "bubble.left.and.exclamationmark.bubble.right"
    }
    OrloLiquidSegmentBar {
        objectName: "chatModeBar"
        width: parent.width
        palette: root.palette
        accentTinted: false
        options: OrloSettingsCardRules.chatModeOptions(root.lang)
        selectedId: root.selectedMode
        onSelect: id => OrloSettingsCardRules.chooseChatMode(root.store, id)
    }
    Text {
        objectName: "chatModeExplanation"
        width: parent.width
        wrapMode: Text.Wrap
        text: root.selectedMode === "ide" ? OrloKit.t("Send requests directly to the workspace Agent", root.lang)
                                          : OrloKit.t("Natural voice & chat with Orlo assistant", root.lang)
        textFormat: Text.PlainText
        font: OrloKit.font("system", 11.5)
        color: root.palette.textMuted
    }
}
