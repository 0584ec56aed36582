import QtQuick
import Ovalin

// Assistant prose with the sentence being spoken lit up: the text itself, and over it the lit span
// painted again through a turning gradient. A new span cross-fades with the old one over 0.45 s; the
// end of playback fades it out.
Item {
    id: root

    property string text: ""
    property var message
    property var palette
    property bool isDark: root.palette ? root.palette.isDark : false
    property QtObject ttsProgress: null
    // null: `text` is the whole shown message; a number: the prose block starts that many Unicode
    // scalars into it.
    property var baseScalarOffset: null

    // Only the clip changes matter here; progress steps never reach the span.
    readonly property var activeSegmentInfo: (root.ttsProgress && root.message)
        ? OrloChatLogic.activeSegmentInfo(root.ttsProgress.isPlaying, root.ttsProgress.activeTtsId,
                                          root.message, root.text, root.baseScalarOffset)
        : ({})
    readonly property string activeKey: root.activeSegmentInfo.key !== undefined ? root.activeSegmentInfo.key : "idle"

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    OrloSelectableText {
        id: body
        objectName: "voiceSyncedBody"
        width: root.width
        font: OrloKit.font("system", 15)
        color: root.palette ? root.palette.bubbleAssistantText : "black"
        selectionColor: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, 0.35) : "#553B82F6"
        selectedTextColor: color
        text: root.text
    }
    OrloLineSpacing {
        target: body
        spacing: 3
    }

    // Two overlays take turns, so the old span can fade out while the new one fades in.
    property int front: 0
    onActiveKeyChanged: {
        const next = 1 - root.front
        const incoming = next === 0 ? overlayA : overlayB
        const outgoing = next === 0 ? overlayB : overlayA
        outgoing.shown = false
        if (root.activeKey !== "idle") {
            incoming.segmentKey = root.activeKey
            incoming.rangeLower = root.activeSegmentInfo.lower
            incoming.rangeUpper = root.activeSegmentInfo.upper
            incoming.shown = true
        }
        root.front = next
    }
    Component.onCompleted: {
        if (root.activeKey !== "idle") {
            overlayA.segmentKey = root.activeKey
            overlayA.rangeLower = root.activeSegmentInfo.lower
            overlayA.rangeUpper = root.activeSegmentInfo.upper
            overlayA.shown = true
            root.front = 0
        }
    }

    OrloActiveSegmentOverlay {
        id: overlayA
        objectName: "activeSegmentOverlayA"
        property bool shown: false
        anchors.fill: body
        target: body
        text: body.text
        isDark: root.isDark
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.InOutQuad } }
    }
    OrloActiveSegmentOverlay {
        id: overlayB
        objectName: "activeSegmentOverlayB"
        property bool shown: false
        anchors.fill: body
        target: body
        text: body.text
        isDark: root.isDark
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.InOutQuad } }
    }
}
