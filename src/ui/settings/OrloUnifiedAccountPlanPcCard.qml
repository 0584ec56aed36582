import QtQuick
import Ovalin

// The first card of the settings sheet: a header with the hub's title and the PC's name that opens
// into who is signed in with which PC, and two tabs: the account card and the connection card.
OrloSettingsCard {
    id: card
    objectName: "unifiedAccountPlanPcCard"

    property var store: null
    property string lang: "en"
    property OrloSettingsSheetController controller: null
    property Item sheet: null
    readonly property OrloSettingsSheetController ctl: card.controller

    spacing: 11

    readonly property bool expanded: card.ctl ? card.ctl.showAccountHubExpanded : false
    // The opened parts fade in and out over 0.22 s, eased at both ends. They show as soon as the card
    // opens and stay drawn until they have faded out; only an open card takes touches, so a tap
    // during the fade-out reaches nothing that is going away.
    property real openness: card.expanded ? 1 : 0
    Behavior on openness { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
    readonly property bool openPartsShown: card.expanded || card.openness > 0

    // Header.
    Item {
        objectName: "hubHeader"
        width: parent.width
        height: Math.max(28, hubTitle.implicitHeight)
        Rectangle {
            id: avatar
            width: 28
            height: 28
            radius: 14
            antialiasing: true
            anchors.verticalCenter: parent.verticalCenter
            color: card.palette.bgElevated
            Text {
                anchors.centerIn: parent
                text: OrloKit.symbol("person.crop.circle.fill")
                font: OrloKit.font("symbol", 13.5, Font.Bold)
                color: card.palette.accentBlue
            }
        }
        Text {
            id: hubTitle
            anchors.left: avatar.right
            anchors.leftMargin: 9
            anchors.right: badge.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.t("hub_account_plan_pc", card.lang)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: OrloKit.font("system", 13.5, Font.Bold)
            color: card.palette.textPrimary
        }
        OrloSettingsBadge {
            id: badge
            objectName: "hubPcBadge"
            anchors.right: chevron.left
            anchors.rightMargin: 9
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width * 0.45)
            palette: card.palette
            text: card.ctl ? card.ctl.hubPcName : ""
            textColor: card.palette.accentBlue
            horizontalPadding: 8
            verticalPadding: 3.5
        }
        Text {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol(card.ctl && card.ctl.showAccountHubExpanded ? "chevron.up" : "chevron.down")
            font: OrloKit.font("symbol", 11, Font.Bold)
            color: card.palette.textMuted
        }
        OrloPressable {
            name: hubTitle.text
            description: badge.text
            checkable: true
            checked: !!card.ctl && card.ctl.showAccountHubExpanded
            onActivated: card.ctl.toggleHub()
        }
    }

    // Identity summary.
    Rectangle {
        objectName: "hubIdentity"
        visible: card.openPartsShown
        enabled: card.expanded
        opacity: card.openness
        width: parent.width
        height: Math.max(38, identity.implicitHeight) + 20
        radius: 12
        antialiasing: true
        color: card.palette.bgElevated
        border.width: 0.75
        border.color: card.palette.borderSubtle
        Rectangle {
            id: bigAvatar
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 19
            antialiasing: true
            color: card.palette.badgeBg
            Text {
                objectName: "hubIdentityAvatar"
                anchors.centerIn: parent
                text: OrloKit.symbol(card.ctl && card.ctl.isSignedIn ? "person.crop.circle.badge.checkmark" : "person.fill")
                font: OrloKit.font("symbol", 16, Font.DemiBold)
                color: card.palette.accentBlue
            }
        }
        Column {
            id: identity
            anchors.left: bigAvatar.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "hubIdentityTitle"
                width: parent.width
                text: card.ctl ? card.ctl.identityTitle : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: OrloKit.font("system", 13.5, Font.Bold)
                color: card.palette.textPrimary
            }
            Text {
                objectName: "hubIdentitySubtitle"
                width: parent.width
                text: card.ctl ? card.ctl.identitySubtitle : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: OrloKit.font("system", 11, Font.Medium)
                color: card.palette.textMuted
            }
        }
    }

    // Tabs.
    OrloLiquidSegmentBar {
        objectName: "hubTabs"
        visible: card.openPartsShown
        enabled: card.expanded
        opacity: card.openness
        width: parent.width
        options: [{ id: "1", title: OrloKit.t("hub_tab_account", card.lang) },
                  { id: "2", title: OrloKit.t("hub_tab_pc", card.lang) }]
        selectedId: card.ctl ? card.ctl.activeHubTabId : "1"
        palette: card.palette
        accentTinted: false
        onSelect: id => card.ctl.selectHubTab(id)
    }

    OrloAccountAndSyncCard {
        visible: card.openPartsShown && card.ctl.activeHubTab === 1
        enabled: card.expanded
        opacity: card.openness
        width: parent.width
        store: card.store
        palette: card.palette
        lang: card.lang
        controller: card.controller
    }
    OrloConnectionAndPairingCard {
        visible: card.openPartsShown && card.ctl.activeHubTab !== 1
        enabled: card.expanded
        opacity: card.openness
        width: parent.width
        store: card.store
        palette: card.palette
        lang: card.lang
        controller: card.controller
        sheet: card.sheet
    }
}
