import QtQuick
import Ovalin

// Message prose: the user's own as plain text; the assistant's with the sentence being spoken lit up,
// the text itself and over it the lit span painted again through a turning gradient. A new span
// cross-fades with the old one over 0.45 s; the end of playback fades it out.
Item {
    id: root

    property string text: ""
    property bool isUser: false
    property var message
    property var palette
    property bool isDark: root.palette ? root.palette.isDark : false
    property QtObject ttsProgress: null
    // null: `text` is the whole shown message; a number: the prose block starts that many Unicode
    // scalars into it.
    property var baseScalarOffset: null

    // Only the clip changes matter here; progress steps never reach the span.
    readonly property var activeSegmentInfo: (!root.isUser && root.ttsProgress && root.message)
        ? OrloChatLogic.activeSegmentInfo(root.ttsProgress.isPlaying, root.ttsProgress.activeTtsId,
                                          root.message, root.text, root.baseScalarOffset)
        : ({})
    readonly property string activeKey: root.activeSegmentInfo.key !== undefined ? root.activeSegmentInfo.key : "idle"

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    OrloSelectableText {
        id: body
        objectName: root.isUser ? "plainMessageText" : "voiceSyncedBody"
        width: root.width
        font: OrloKit.font("system", 15)
        color: root.palette ? (root.isUser ? root.palette.textPrimary : root.palette.bubbleAssistantText)
                            : "black"
        selectionColor: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, 0.35) : "#553B82F6"
        selectedTextColor: color
        text: root.text
    }
    OrloLineSpacing {
        target: body
        spacing: 3
    }

    // Two overlays take turns, so the old span can fade out while the new one fades in. At most one is
    // shown, the front one; a key that changes while the view is being built (before it completes)
    // goes through the same step, so no second overlay is left lit when playback ends.
    property int front: 0
    function showActiveKey() {
        const current = root.front === 0 ? overlayA : overlayB
        const other = root.front === 0 ? overlayB : overlayA
        other.shown = false
        if (current.shown && current.segmentKey === root.activeKey)
            return
        if (root.activeKey === "idle") {
            current.shown = false
            return
        }
        // The new span goes to whichever overlay is fading out the least visibly.
        const incoming = current.shown || current.opacity > other.opacity ? other : current
        current.shown = false
        incoming.segmentKey = root.activeKey
        incoming.rangeLower = root.activeSegmentInfo.lower
        incoming.rangeUpper = root.activeSegmentInfo.upper
        incoming.shown = true
        root.front = incoming === overlayA ? 0 : 1
    }
    onActiveKeyChanged: showActiveKey()
    Component.onCompleted: showActiveKey()

    // Handed to another message (or the same one again): no selection, no span and no fade carried
    // over; the current span, if any, fades in as on a row just made.
    function resetForReuse() {
        body.endSelection()
        for (const o of [overlayA, overlayB]) {
            o.fade.stop()
            o.shown = false
            o.opacity = 0
            o.segmentKey = ""
        }
        root.front = 0
        root.showActiveKey()
    }

    component Overlay: OrloActiveSegmentOverlay {
        id: overlay
        property bool shown: false
        readonly property alias fade: fade
        opacity: 0
        visible: opacity > 0
        // Sized only while it shows: a hidden overlay would otherwise paint an empty picture of the
        // whole text each time the row is made or reused.
        width: visible ? body.width : 0
        height: visible ? body.height : 0
        onShownChanged: {
            fade.to = shown ? 1 : 0
            fade.restart()
        }
        NumberAnimation {
            id: fade
            target: overlay
            property: "opacity"
            duration: 450
            easing.type: Easing.InOutQuad
        }
    }

    Overlay {
        id: overlayA
        objectName: "activeSegmentOverlayA"
        target: body
        text: body.text
        isDark: root.isDark
    }
    Overlay {
        id: overlayB
        objectName: "activeSegmentOverlayB"
        target: body
        text: body.text
        isDark: root.isDark
    }
}
