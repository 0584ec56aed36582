import QtQuick
import Ovalin

// The colour theme and the language of the app. Both bars show the stored choices; picking another
// stores it and tells the PC (the PC knows only light and dark, so System is sent as light while the
// phone keeps following the system).
OrloSettingsCard {
    id: root

    property QtObject store: null
    property string lang: "en"

    readonly property QtObject prefs: root.store ? root.store.prefs : null

    objectName: "appearanceAndLanguageCard"

    OrloSettingsSectionTitle {
        palette: root.palette
        title: OrloKit.t("Appearance & Language", root.lang)
        icon: "paintbrush"
    }
    OrloLiquidSegmentBar {
        objectName: "themeBar"
        width: parent.width
        palette: root.palette
        accentTinted: false
        options: OrloSettingsCardRules.themeOptions(root.lang)
        selectedId: OrloSettingsCardRules.selectedTheme(root.prefs ? root.prefs.uiTheme : "")
        onSelect: id => OrloSettingsCardRules.chooseTheme(root.store, id)
    }
    OrloLiquidHorizontalChipBar {
        objectName: "languageBar"
        width: parent.width
        palette: root.palette
        horizontalPadding: 0
        options: OrloSettingsCardRules.languageOptions()
        selectedId: OrloSettingsCardRules.selectedLanguage(root.prefs ? root.prefs.langOverride : "", root.lang)
        onSelect: id => OrloSettingsCardRules.chooseLanguage(root.store, id)
    }
}
