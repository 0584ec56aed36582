import QtQuick
import Ovalin

// The settings sheet: a bar with the title and two close buttons over a scrolling column of seven
// cards, and the personal-voice sheet over it when asked for. Its state lives in one
// OrloSettingsSheetController made with the sheet, so closing and reopening starts afresh.
//
// Cards. Each card is a QML type of module Ovalin named "Orlo" + its name with a capital first letter
// (OrloChatModeCard for chatModeCard, ...), loaded when the module has it. A card gets, where it
// declares them, store, palette, lang, controller (this sheet's OrloSettingsSheetController, with the
// drafts and the actions) and sheet (this view, for dismissAndRun and manageDevices). A card draws its
// own surface (OrloSettingsCard) and uses the shared pieces: OrloSettingsSectionTitle,
// OrloBrainOptionRow, OrloSettingsToggleRow, OrloSettingsActionRow, OrloSettingsBadge.
//
// Leaving for another screen: a card calls sheet.dismissAndRun(name[, argument]) with one of the
// callbacks below; the sheet closes at once and the callback runs 0.18 s later. The presenter hands
// its handlers in routeCallbacks, since the sheet's own signals are gone by then; without them (a
// view shown on its own) the signal is emitted if the view still exists.
Rectangle {
    id: root

    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    // The presenter's handlers by callback name: openQrPair, openManualPair, openFeedback,
    // openLegal(mode), openRevokeDevices, openRemoteDesktop.
    property var routeCallbacks: null
    readonly property alias controller: ctl

    signal openQrPair()
    signal openManualPair()
    signal openFeedback()
    signal openLegal(string mode)
    signal openRevokeDevices()
    signal openRemoteDesktop()
    signal closeRequested()

    readonly property var cardNames: ["unifiedAccountPlanPcCard", "securityAndDeviceLockCard", "chatModeCard",
                                      "aiBrainSourceCard", "appearanceAndLanguageCard",
                                      "voiceAndBehaviorTogglesCard", "communityAndLegalCard"]

    function callbackFor(name) {
        if (root.routeCallbacks && typeof root.routeCallbacks[name] === "function")
            return root.routeCallbacks[name]
        const view = root
        return function(argument) {
            try {
                if (view && typeof view[name] === "function")
                    view[name](argument)
            } catch (e) {
                // The sheet is gone and nobody else listens.
            }
        }
    }
    // Escape on the sheet host: the personal-voice sheet over this one is dismissed first.
    function dismissTopSheet() {
        return personalVoice.item ? personalVoice.item.dismissTopSheet() : false
    }
    function dismissAndRun(name, argument) {
        ctl.dismissAndRun(root.callbackFor(name), argument)
    }
    // Manage devices: the fetch starts now, the devices sheet opens after the sheet has closed.
    function manageDevices() {
        ctl.manageDevices(root.callbackFor("openRevokeDevices"))
    }
    function cardInput(key) {
        return key === "store" ? root.store : key === "palette" ? root.palette : key === "lang" ? root.lang
             : key === "controller" ? ctl : root
    }
    function typeNameOf(cardName) {
        return "Orlo" + cardName.charAt(0).toUpperCase() + cardName.slice(1)
    }

    implicitWidth: 390
    implicitHeight: 844
    color: root.palette.bgPrimary

    OrloSettingsSheetController {
        id: ctl
        store: root.store
        lang: root.lang
        onDismissRequested: root.closeRequested()
    }

    Component.onCompleted: ctl.appear()
    Component.onDestruction: ctl.disappear()

    // ---- navigation bar ----
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 48

        Row {
            id: closeLeading
            objectName: "settingsCloseLeading"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol("chevron.left")
                font: OrloKit.font("symbol", 13.5, Font.Bold)
                color: root.palette.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.t("Close", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 14, Font.DemiBold)
                color: root.palette.textPrimary
            }
        }
        OrloPressable {
            anchors.fill: closeLeading
            name: OrloKit.t("Close", root.lang)
            onActivated: ctl.closeSheet()
        }
        Text {
            objectName: "settingsTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 200)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: ctl.title
            textFormat: Text.PlainText
            font: OrloKit.font("system", 16, Font.DemiBold)
            color: root.palette.textPrimary
        }
        Text {
            objectName: "settingsCloseTrailing"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: OrloKit.symbol("xmark")
            font: OrloKit.font("symbol", 14, Font.DemiBold)
            color: root.palette.textPrimary
            OrloPressable {
                name: OrloKit.t("Close", root.lang)
                onActivated: ctl.closeSheet()
            }
        }
    }

    // ---- cards ----
    Flickable {
        id: scroller
        objectName: "settingsScroll"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        clip: true
        contentWidth: width
        contentHeight: cards.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: cards
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 14

            Repeater {
                model: root.cardNames
                delegate: Loader {
                    id: slot
                    required property string modelData
                    objectName: "cardSlot_" + modelData
                    width: cards.width
                    visible: status === Loader.Ready
                    Component.onCompleted: {
                        const type = root.typeNameOf(modelData)
                        if (!OrloChatLogic.moduleHasView(type))
                            return
                        setSource(OrloChatLogic.moduleViewUrl(type), {})
                    }
                    onLoaded: {
                        const card = slot.item
                        for (const key of ["store", "palette", "lang", "controller", "sheet"]) {
                            if (key in card)
                                card[key] = Qt.binding(() => root.cardInput(key))
                        }
                        card.width = Qt.binding(() => slot.width)
                    }
                }
            }
        }
    }

    // ---- the personal-voice sheet, over this one ----
    Loader {
        id: personalVoice
        objectName: "personalVoiceSlot"
        anchors.fill: parent
        z: 10
        active: ctl.showPersonalVoiceSheet
        sourceComponent: OrloPersonalVoiceSheet {
            store: root.store
            // It follows the settings sheet's dark or light look, whatever the system's scheme.
            palette: root.palette
            lang: root.lang
            onDismiss: ctl.personalVoiceSheetClosed()
        }
    }
}
