import QtQuick
import Ovalin

// What an empty conversation shows: the orb, a headline and a subtitle by pairing and chat mode, and the
// next step: the two pairing buttons while no PC is paired, otherwise three ready-made requests in the
// UI language and a voice button.
Flickable {
    id: root

    property QtObject store: null
    property var palette
    property string lang: "en"
    property ContentViewController controller: null
    // Clear room at the end, kept free of the composer over it (the screen decides).
    property real bottomInset: 104

    signal dismissKeyboard()

    readonly property bool paired: !!root.store && !!root.store.prefs && root.store.prefs.isPaired
    readonly property bool ideMode: !!root.store && OrloChatLogic.isIdeMode(root.store.serverSettings.chatTargetMode)
    readonly property bool recording: !!root.store && !!root.store.voice && root.store.voice.isRecording
    readonly property bool isDark: root.palette ? root.palette.isDark : false
    readonly property string heroHeadlineText: OrloKit.t(OrloChatLogic.headlineKey(root.paired, root.ideMode), root.lang)
    readonly property string heroSubtitleText: OrloKit.t(OrloChatLogic.subtitleKey(root.paired, root.ideMode), root.lang)

    objectName: "heroEmptyState"
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 76 + root.bottomInset)
    boundsBehavior: Flickable.StopAtBounds
    clip: false

    TapHandler {
        // Not a control: a tap on the background only ends editing.
        readonly property bool pointerOnly: true
        property bool held: false
        onLongPressed: held = true
        onTapped: {
            if (!held)
                root.dismissKeyboard()
            held = false
        }
        onCanceled: held = false
    }

    Column {
        id: column
        width: root.width
        y: 76 + Math.max(0, (root.height - 76 - root.bottomInset - implicitHeight) / 2)
        spacing: 18

        OrloHeroOrbButton {
            objectName: "heroOrb"
            anchors.horizontalCenter: parent.horizontalCenter
            store: root.store
            palette: root.palette
            isDirectIdeMode: root.ideMode
            onTapped: {
                if (root.paired)
                    root.store.startOrStopVoiceForQml(null)
                else if (root.controller)
                    root.controller.presentSheetNamed("qrScanner")
            }
        }

        Column {
            width: parent.width
            spacing: 7
            Text {
                objectName: "heroHeadline"
                x: 24
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.heroHeadlineText
                font: OrloKit.font("rounded", 21, Font.Bold)
                color: root.palette ? root.palette.textPrimary : "black"
            }
            Text {
                objectName: "heroSubtitle"
                x: 30
                width: parent.width - 60
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.heroSubtitleText
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(subtitleMetrics.height) + 3
                font: OrloKit.font("system", 13.5)
                color: root.palette ? root.palette.textSecondary : "gray"
                FontMetrics {
                    id: subtitleMetrics
                    font: OrloKit.font("system", 13.5)
                }
            }
        }

        // Paired: ready-made requests and the voice button.
        Column {
            objectName: "pairedQuickSuggestions"
            visible: root.paired
            width: parent.width
            topPadding: 6
            spacing: 9

            Repeater {
                model: root.paired ? OrloChatLogic.suggestions(root.lang, root.ideMode) : []
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "suggestion_" + index
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(320, root.width - 40)
                    height: suggestionRow.implicitHeight + 22
                    radius: 14
                    color: root.palette ? OrloChatLogic.withAlpha(root.palette.bgCard, root.isDark ? 0.85 : 0.96) : "white"
                    border.width: 1
                    border.color: root.palette ? root.palette.borderSubtle : "gray"
                    Row {
                        id: suggestionRow
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        spacing: 9
                        Text {
                            id: suggestionIcon
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol(modelData.icon)
                            font: OrloKit.font("symbol", 16)
                            color: root.palette ? (root.ideMode ? root.palette.accentIndigo : root.palette.accentAmber) : "gray"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - suggestionIcon.width - arrow.width - 2 * parent.spacing - 4
                            text: modelData.prompt
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: OrloKit.font("system", 13.5, Font.Medium)
                            color: root.palette ? root.palette.textPrimary : "black"
                        }
                        Text {
                            id: arrow
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("arrow.up.right")
                            font: OrloKit.font("symbol", 14)
                            color: root.palette ? root.palette.textMuted : "gray"
                        }
                    }
                    OrloPressable {
                        name: modelData.prompt
                        onActivated: {
                            OrloKit.lightImpact()
                            if (root.store)
                                root.store.sendText(modelData.prompt)
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: voiceButton.height + 4
                Rectangle {
                    id: voiceButton
                    objectName: "heroVoiceButton"
                    y: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: voiceRow.implicitWidth + 36
                    height: voiceRow.implicitHeight + 18
                    radius: height / 2
                    color: !root.palette ? "transparent"
                           : (root.recording ? root.palette.accentRed : OrloChatLogic.withAlpha(root.palette.accentBlue, 0.12))
                    border.width: root.recording ? 0 : 1
                    border.color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, 0.28) : "transparent"
                    readonly property color tint: root.recording ? "white" : (root.palette ? root.palette.accentBlue : "blue")
                    Row {
                        id: voiceRow
                        anchors.centerIn: parent
                        spacing: 7
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol(root.recording ? "stop.fill" : "mic.fill")
                            font: OrloKit.font("symbol", 16)
                            color: voiceButton.tint
                        }
                        Text {
                            objectName: "heroVoiceLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.recording ? OrloKit.t("Listening...", root.lang) : OrloKit.t("Micro", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 13, Font.DemiBold)
                            color: voiceButton.tint
                        }
                    }
                    OrloPressable {
                        name: root.recording ? OrloKit.t("Listening...", root.lang) : OrloKit.t("Micro", root.lang)
                        onActivated: {
                            OrloKit.mediumImpact()
                            if (root.store)
                                root.store.startOrStopVoiceForQml(null)
                        }
                    }
                }
            }
        }

        // Unpaired: the two ways to pair, made only once the hero shows unpaired.
        OrloLazyLoader {
            objectName: "unpairedActionButtons"
            wanted: !root.paired
            visible: !root.paired
            width: parent.width
            sourceComponent: Component {
                Column {
                    topPadding: 6
                    spacing: 10

                    Rectangle {
                        objectName: "scanQrButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(280, root.width - 48)
                        height: scanRow.implicitHeight + 27
                        radius: 15
                        color: root.palette ? root.palette.primaryCtaBg : "black"
                        Repeater {
                            // The button's shadow, a few soft rings below it.
                            model: 4
                            delegate: Rectangle {
                                required property int index
                                z: -1
                                x: -index * 2
                                y: 4 - index * 2 + index * 1.5
                                width: parent.width + index * 4
                                height: parent.height + index * 4
                                radius: 15 + index * 2
                                color: Qt.rgba(0, 0, 0, (root.isDark ? 0.35 : 0.12) / 4)
                            }
                        }
                        Row {
                            id: scanRow
                            anchors.centerIn: parent
                            spacing: 9
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol("qrcode.viewfinder")
                                font: OrloKit.font("symbol", 19)
                                color: root.palette ? root.palette.primaryCtaText : "white"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.t("Scan QR Code", root.lang)
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 15, Font.Bold)
                                color: root.palette ? root.palette.primaryCtaText : "white"
                            }
                        }
                        OrloPressable {
                            name: OrloKit.t("Scan QR Code", root.lang)
                            onActivated: {
                                OrloKit.mediumImpact()
                                if (root.controller)
                                    root.controller.presentSheetNamed("qrScanner")
                            }
                        }
                    }

                    Rectangle {
                        objectName: "manualConfigButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(280, root.width - 48)
                        height: manualRow.implicitHeight + 24
                        radius: 15
                        color: root.palette ? root.palette.bgCard : "white"
                        border.width: 1
                        border.color: root.palette ? root.palette.borderSubtle : "gray"
                        Row {
                            id: manualRow
                            anchors.centerIn: parent
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol("slider.horizontal.3")
                                font: OrloKit.font("symbol", 17)
                                color: root.palette ? root.palette.textPrimary : "black"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.t("Manual Config", root.lang)
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 14, Font.DemiBold)
                                color: root.palette ? root.palette.textPrimary : "black"
                            }
                        }
                        OrloPressable {
                            name: OrloKit.t("Manual Config", root.lang)
                            onActivated: {
                                OrloKit.lightImpact()
                                if (root.controller)
                                    root.controller.presentSheetNamed("manualPairing")
                            }
                        }
                    }
                }
            }
        }
    }
}
