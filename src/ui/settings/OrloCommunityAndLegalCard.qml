import QtQuick
import Ovalin

// The last card: feedback and the three legal texts. Each row closes the settings sheet and then
// opens its screen in its place.
OrloSettingsCard {
    id: root

    property QtObject store: null
    property string lang: "en"
    // The settings sheet, which closes before the chosen screen opens; without one the card only
    // reports the choice.
    property QtObject sheet: null

    signal openFeedback()
    signal openLegal(string mode)

    function leaveFor(name, argument) {
        if (root.sheet && typeof root.sheet.dismissAndRun === "function") {
            root.sheet.dismissAndRun(name, argument)
        } else if (name === "openFeedback") {
            OrloKit.lightImpact()
            root.openFeedback()
        } else {
            OrloKit.lightImpact()
            root.openLegal(argument)
        }
    }

    objectName: "communityAndLegalCard"

    OrloSettingsSectionTitle {
        palette: root.palette
        title: OrloKit.t("About & Legal", root.lang)
        icon: ""
    }
    Repeater {
        model: [
            { name: "legalRowFeedback", title: "Send Feedback", callback: "openFeedback", mode: "" },
            { name: "legalRowTerms", title: "legal_terms_title", callback: "openLegal", mode: "terms" },
            { name: "legalRowPrivacy", title: "legal_privacy_title", callback: "openLegal", mode: "privacy" },
            { name: "legalRowLicenses", title: "legal_licenses_title", callback: "openLegal", mode: "licenses" }
        ]
        delegate: OrloSettingsActionRow {
            required property var modelData
            objectName: modelData.name
            width: parent ? parent.width : 0
            palette: root.palette
            title: OrloKit.t(modelData.title, root.lang)
            icon: ""
            tint: root.palette.textSecondary
            onTapped: root.leaveFor(modelData.callback, modelData.callback === "openLegal" ? modelData.mode : undefined)
        }
    }
}
