import QtQuick
import Ovalin

// The small buttons under a bubble: replay (or stop) the spoken reply, copy the text, reply.
Row {
    id: root

    property var message
    property QtObject store: null
    property var palette
    property string lang: "en"
    property bool isCopied: false
    property bool playingThis: false
    property bool hasText: false
    property bool replyable: false

    signal replayPressed()
    signal copyPressed()
    signal replyPressed()

    spacing: 12
    leftPadding: 4
    rightPadding: 4

    // The label, with the icon to its left in its padding: two items a button, as few as the feed's
    // rows can afford (each item is walked on every scroll step). So the label itself is the control
    // for the keyboard and a screen reader, as OrloPressable is elsewhere, without an item of its own.
    component ActionButton: Text {
        id: button
        property string icon
        property real iconSize: 12
        property string label
        property color tint
        signal pressed()
        text: button.label
        textFormat: Text.PlainText
        font: OrloKit.font("system", 11, Font.Medium)
        color: button.tint
        leftPadding: glyph.implicitWidth + 4
        topPadding: 3 + Math.max(0, (glyph.implicitHeight - contentHeight) / 2)
        bottomPadding: 3 + Math.max(0, (glyph.implicitHeight - contentHeight) / 2)
        Text {
            id: glyph
            y: 3 + Math.max(0, (button.contentHeight - implicitHeight) / 2)
            text: OrloKit.symbol(button.icon)
            font: OrloKit.font("symbol", button.iconSize + 2)
            color: button.tint
        }
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: button.label
        Accessible.focusable: true
        Accessible.focused: button.activeFocus
        Accessible.onPressAction: button.pressed()
        Keys.onPressed: event => {
            if (OrloKit.takePressKey(event))
                button.pressed()
        }
        onActiveFocusChanged: OrloKit.focusRing(button, activeFocus)
        TapHandler {
            onTapped: button.pressed()
        }
    }

    ActionButton {
        objectName: "replayButton"
        visible: !!root.message && OrloChatLogic.hasSpokenReply(root.message)
        icon: root.playingThis ? "stop.circle.fill" : "speaker.wave.2"
        iconSize: 12.5
        label: OrloKit.t("Replay", root.lang)
        tint: root.palette ? (root.playingThis ? root.palette.accentBlue : root.palette.textMuted) : "gray"
        onPressed: root.replayPressed()
    }
    ActionButton {
        objectName: "copyButton"
        visible: root.hasText
        icon: root.isCopied ? "checkmark" : "doc.on.doc"
        label: root.isCopied ? OrloKit.t("Copied", root.lang) : OrloKit.t("Copy", root.lang)
        tint: root.palette ? (root.isCopied ? root.palette.accentGreen : root.palette.textMuted) : "gray"
        onPressed: root.copyPressed()
    }
    ActionButton {
        objectName: "replyButton"
        visible: root.replyable
        icon: "arrowshape.turn.up.left"
        iconSize: 11.5
        label: OrloKit.t("Reply", root.lang)
        tint: root.palette ? root.palette.textMuted : "gray"
        onPressed: root.replyPressed()
    }
}
