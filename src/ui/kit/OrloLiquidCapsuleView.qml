import QtQuick
import QtQuick.Layouts
import Ovalin

// The composer at the bottom of the chat screen: the reply banner and the staged attachments above,
// then the "+" menu button and the glass capsule with its typing face (text input, microphone, one
// action) or its voice face (status line with the spectrum, one action). Every decision is the
// capsule controller's; this file draws it and forwards the taps.
Item {
    id: root

    property QtObject store: null
    property QtObject voice: store ? store.voice : null
    property var palette: OrloKit.paletteFor("system")
    property string lang: "en"
    // The draft, owned by the chat screen: set it, and follow onDraftTextChanged.
    property string draftText: ""
    // What lies behind the composer (the chat list), for the glass's blur.
    property Item glassBackdrop: null

    signal pickPhotoLibrary()
    signal pickCamera()
    signal pickVideo()
    signal pickFile()
    signal editAttachment(string attachmentId)

    readonly property bool isTypingMode: ctl.isTypingMode
    readonly property real composerHeight: ctl.composerHeight
    readonly property alias controller: ctl

    function sendCurrentDraft() {
        return ctl.sendCurrentDraft()
    }

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 8

    OrloCapsuleController {
        id: ctl
        store: root.store
        palette: root.palette
        lang: root.lang
        onDraftTextChanged: if (root.draftText !== draftText) root.draftText = draftText
        onKeyboardDismissRequested: {
            input.editor.focus = false
            Qt.inputMethod.hide()
        }
    }
    // A Binding element, not a plain binding: the input writes the draft too, which would drop a
    // plain binding and cut the owner off.
    Binding {
        target: ctl
        property: "draftText"
        value: root.draftText
    }
    OrloComposerExtrasController {
        id: composerExtras
        store: root.store
        lang: root.lang
    }

    component Symbol: Text {
        property string name
        property real size: 16
        text: OrloKit.symbol(name)
        font: OrloKit.font("symbol", size)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // One round action button, drawn from the controller's table.
    component ActionButton: Item {
        id: button
        property string name
        // Re-read whenever the controller's state moves (recording, palette).
        readonly property var look: {
            ctl.trailingButtons
            ctl.recordingColor
            return ctl.buttonStyle(name)
        }
        signal tapped()
        objectName: "capsuleButton_" + name
        visible: ctl.trailingButtons.indexOf(name) >= 0
        implicitWidth: look.frame
        implicitHeight: look.frame
        Rectangle {
            anchors.centerIn: parent
            width: button.look.backgroundSize
            height: width
            radius: width / 2
            color: button.look.background
            visible: width > 0
        }
        Symbol {
            anchors.centerIn: parent
            name: button.look.symbol
            size: button.look.fontSize * 1.25
            color: button.look.symbolColor
        }
        OrloPressable {
            id: area
            name: { root.lang; return ctl.buttonName(button.name) }
            onActivated: button.tapped()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.bottomMargin: 8
        spacing: 8

        // The quote and the staged attachments are made the first time they show.
        OrloLazyLoader {
            id: banner
            objectName: "replyQuoteBanner"
            readonly property bool shown: composerExtras.quoteVisible
            wanted: shown
            Layout.fillWidth: true
            visible: shown || opacity > 0.01
            opacity: shown ? 1 : 0
            transform: Translate { y: banner.shown ? 0 : 24; Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } } }
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            sourceComponent: Component {
                OrloReplyQuoteBanner {
                    lang: root.lang
                    glassBackdrop: root.glassBackdrop
                    palette: root.palette
                    extras: composerExtras
                }
            }
        }

        OrloLazyLoader {
            id: strip
            objectName: "stagedAttachmentsStrip"
            readonly property bool shown: composerExtras.stripVisible
            wanted: shown
            Layout.fillWidth: true
            visible: shown || opacity > 0.01
            opacity: shown ? 1 : 0
            transform: Translate { y: strip.shown ? 0 : 24; Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } } }
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            sourceComponent: Component {
                OrloStagedAttachmentsStrip {
                    lang: root.lang
                    glassBackdrop: root.glassBackdrop
                    store: root.store
                    palette: root.palette
                    extras: composerExtras
                    onEditAttachment: (attachmentId) => root.editAttachment(attachmentId)
                }
            }
        }

        RowLayout {
            id: inputRow
            Layout.fillWidth: true
            spacing: 10

            OrloAttachmentMenuButton {
                objectName: "attachmentMenuButton"
                lang: root.lang
                glassBackdrop: root.glassBackdrop
                // Text's alignment values are Qt's. A `Qt.` value here would make the engine
                // build Qt's whole enum table at start (see OrloKit.allMouseButtons).
                Layout.alignment: Text.AlignVCenter
                palette: root.palette
                extras: composerExtras
                onChosen: (action) => {
                    if (action === "pickPhotoLibrary")
                        root.pickPhotoLibrary()
                    else if (action === "pickCamera")
                        root.pickCamera()
                    else if (action === "pickVideo")
                        root.pickVideo()
                    else if (action === "pickFile")
                        root.pickFile()
                }
            }

            Item {
                id: capsule
                objectName: "capsule"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(48, capsuleRow.implicitHeight + 12)

                // The corner radius follows the face with a short spring.
                property real cornerRadius: ctl.cornerRadius
                Behavior on cornerRadius { SpringAnimation { spring: 4; damping: 0.45; epsilon: 0.05 } }

                OrloGlassModifier {
                    anchors.fill: parent
                    preset: "composerInput"
                    cornerRadius: capsule.cornerRadius
                    palette: root.palette
                    backdrop: root.glassBackdrop
                }

                RowLayout {
                    id: capsuleRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    spacing: 8

                    // Typing face.
                    OrloComposerTextInput {
                        id: input
                        objectName: "composerTextInput"
                        visible: ctl.effectiveTypingMode
                        Layout.fillWidth: true
                        Layout.preferredHeight: ctl.composerHeight
                        placeholder: ctl.placeholder
                        lang: root.lang
                        textColor: root.palette.textPrimary
                        placeholderColor: root.palette.textMuted
                        autoCorrect: ctl.autoCorrect
                        onCommit: ctl.sendCurrentDraft()
                        // Focused by a screen reader or the keyboard while the voice face shows: the field
                        // shows, to take what is typed.
                        onEditorFocusedChanged: if (editorFocused && !ctl.effectiveTypingMode) ctl.isTypingMode = true
                        onTextChanged: if (ctl.draftText !== text) ctl.draftText = text
                        onDynamicHeightChanged: if (ctl.composerHeight !== dynamicHeight) ctl.composerHeight = dynamicHeight
                        Binding on text { value: ctl.draftText }
                        Binding on dynamicHeight { value: ctl.composerHeight }
                    }

                    // Voice face: one wide button showing the state line.
                    Item {
                        id: voiceFace
                        objectName: "voiceCenterSurface"
                        visible: !ctl.effectiveTypingMode
                        Layout.fillWidth: true
                        Layout.minimumHeight: 36
                        Layout.preferredHeight: Math.max(36, voiceRow.implicitHeight)

                        RowLayout {
                            id: voiceRow
                            anchors.fill: parent
                            spacing: 8

                            Rectangle {
                                visible: ctl.voiceFace === "recording"
                                Layout.preferredWidth: 7
                                Layout.preferredHeight: 7
                                radius: 3.5
                                color: ctl.recordingColor
                            }
                            OrloVoiceSpectrumView {
                                objectName: "recordingSpectrum"
                                visible: ctl.voiceFace === "recording"
                                levels: ctl.inputLevels
                                barColor: ctl.recordingColor
                                active: true
                                weights: ctl.composerWeights
                            }
                            OrloVoiceSpectrumView {
                                objectName: "speakingSpectrum"
                                visible: ctl.voiceFace === "speaking"
                                levels: ctl.spokenReplyLevels
                                barColor: root.palette.accentBlue
                                active: true
                                weights: ctl.composerWeights
                            }
                            // A circular activity indicator in amber, at 0.85 of its size.
                            Item {
                                id: spinner
                                objectName: "workingIndicator"
                                visible: ctl.voiceFace === "working"
                                implicitWidth: 20
                                implicitHeight: 20
                                scale: 0.85
                                Repeater {
                                    model: 8
                                    delegate: Rectangle {
                                        required property int index
                                        x: spinner.width / 2 - width / 2
                                        y: 0
                                        width: 2.4
                                        height: 6
                                        radius: 1.2
                                        color: root.palette.accentAmber
                                        opacity: 0.25 + 0.75 * (index / 7)
                                        transform: Rotation {
                                            origin.x: 1.2
                                            origin.y: spinner.height / 2
                                            angle: index * 45
                                        }
                                    }
                                }
                                RotationAnimator on rotation {
                                    running: spinner.visible
                                    loops: Animation.Infinite
                                    from: 0
                                    to: 360
                                    duration: 1000
                                }
                            }
                            Text {
                                objectName: "voiceLine"
                                Layout.fillWidth: true
                                text: ctl.voiceLine
                                font: OrloKit.font("system", ctl.voiceFace === "idle" ? 14.5 : 13.5, ctl.voiceFace === "idle" ? Font.Normal : Font.Medium)
                                color: ctl.voiceFace === "working" ? root.palette.accentAmber
                                     : ctl.voiceFace === "idle" ? root.palette.textMuted
                                     : root.palette.textPrimary
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                // The newest words of a live transcript stay in view.
                                elide: ctl.voiceFace === "recording" ? Text.ElideLeft : Text.ElideRight
                            }
                            Symbol {
                                visible: ctl.voiceFace === "idle"
                                Layout.leftMargin: 4
                                name: "keyboard"
                                size: 13 * 1.25
                                color: root.palette.textMuted
                                opacity: 0.85
                            }
                        }

                        OrloPressable {
                            name: ctl.voiceLine
                            onActivated: {
                                ctl.voiceFaceTapped()
                                if (ctl.effectiveTypingMode)
                                    input.editor.forceActiveFocus()
                            }
                        }
                    }

                    Row {
                        id: trailing
                        objectName: "trailingActionButtons"
                        Layout.alignment: Text.AlignVCenter
                        spacing: 6

                        ActionButton { name: "typingMic"; onTapped: ctl.microphoneTapped() }
                        ActionButton { name: "typingStop"; onTapped: ctl.stopTapped() }
                        ActionButton { name: "close"; onTapped: ctl.closeTapped() }
                        ActionButton { name: "send"; onTapped: ctl.sendCurrentDraft() }
                        ActionButton { name: "voiceStop"; onTapped: ctl.stopTapped() }
                        ActionButton { name: "silence"; onTapped: ctl.silenceTapped() }

                        // The voice microphone also takes a long press (0.45 s, moving at most 10):
                        // continuous listening. A long press is never also a tap.
                        Item {
                            id: voiceMic
                            readonly property var look: {
                                ctl.trailingButtons
                                ctl.recordingColor
                                return ctl.buttonStyle("voiceMic")
                            }
                            objectName: "capsuleButton_voiceMic"
                            visible: ctl.trailingButtons.indexOf("voiceMic") >= 0
                            implicitWidth: look.frame
                            implicitHeight: look.frame
                            Rectangle {
                                anchors.centerIn: parent
                                width: voiceMic.look.backgroundSize
                                height: width
                                radius: width / 2
                                color: voiceMic.look.background
                                visible: width > 0
                            }
                            Symbol {
                                anchors.centerIn: parent
                                name: voiceMic.look.symbol
                                size: voiceMic.look.fontSize * 1.25
                                color: voiceMic.look.symbolColor
                            }
                            OrloLongPressTracker {
                                id: holdTracker
                                onTapped: ctl.microphoneTapped()
                                onLongPressed: ctl.microphoneLongPressed()
                            }
                            OrloPressable {
                                name: { root.lang; return ctl.buttonName("voiceMic") }
                                tapActivates: false
                                onActivated: ctl.microphoneTapped()
                                onPressed: (mouse) => holdTracker.press(mouse.x, mouse.y)
                                onPositionChanged: (mouse) => holdTracker.move(mouse.x, mouse.y)
                                onReleased: holdTracker.release(containsMouse)
                                onCanceled: holdTracker.cancel()
                            }
                        }
                    }
                }
            }
        }
    }
}
