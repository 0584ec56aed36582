import QtQuick
import Ovalin

// One message of the conversation: the user's own as a filled bubble on the right, the assistant's as
// an unframed block on the left under a sender line; each with its quote, images, files and text, the
// action buttons underneath, and swipe-to-reply.
Item {
    id: row

    property var message
    property QtObject store: null
    property var palette
    property string lang: "en"
    property bool isCopied: false
    property real replyTriggerThreshold: 46
    // Set while the feed keeps the row aside for another message: it shows nothing and takes no input.
    property bool pooled: false

    signal copyRequested(string text)
    signal previewImageRequested(string imageId)
    signal shareFileRequested(var file)

    readonly property bool isUser: !!row.message && OrloChatLogic.isUserMessage(row.message)
    readonly property bool isAgent: !!row.message && OrloChatLogic.isAgentMessage(row.message)
    readonly property color senderAccent: row.palette && row.message
        ? row.palette[OrloChatLogic.senderAccentName(row.message)] : "gray"
    readonly property string shownText: row.message ? OrloChatLogic.shownText(row.message) : ""
    readonly property var imageIds: row.message ? OrloChatLogic.effectiveImageIds(row.message) : []
    readonly property var files: row.message ? row.message.files : []
    readonly property bool replyable: !!row.message && OrloChatLogic.canReply(row.message)
    readonly property bool playingThis: !!row.store && !!row.store.voice && !!row.message
        && OrloChatLogic.isPlayingMessage(row.message, row.store.voice.isPlayingTts, row.store.voice.activeTtsId)
    readonly property string timeText: row.message ? OrloKit.formatTimestamp(row.message.ts) : ""
    readonly property string quoteText: row.message && row.message.hasReplyToText
        ? OrloKit.cleanForDisplay(row.message.replyToTextOrEmpty.trim()) : ""
    readonly property bool isDark: row.palette ? row.palette.isDark : false

    readonly property real maxBubbleWidth: Math.max(60, row.width - (row.isUser ? 44 + 6 : 32 + 6))
    readonly property real contentMaxWidth: row.maxBubbleWidth - 27

    // Where the row sits during a swipe: follows the finger, springs back to 0 when the drag ends.
    readonly property alias swipeTracker: swipe
    property real swipeOffsetX: 0
    NumberAnimation {
        id: springBack
        target: row
        property: "swipeOffsetX"
        duration: 260
        easing.type: Easing.OutCubic
    }
    Connections {
        target: swipe
        function onOffsetChanged() {
            springBack.stop()
            if (swipeDrag.active) {
                row.swipeOffsetX = swipe.offset
                return
            }
            springBack.to = swipe.offset
            springBack.start()
        }
    }

    implicitHeight: bubbleColumn.implicitHeight

    function stageReplyQuote() {
        if (row.store && row.message)
            row.store.activeReplyQuote = row.message
    }

    // The feed hands a row over to another message (or the same one again): nothing of what the row
    // went through may carry over, so it ends as a freshly made row starts.
    function resetForReuse() {
        springBack.stop()
        swipe.end()
        row.swipeOffsetX = 0
        ttsBorder.settle()
        textView.resetForReuse()
    }

    OrloReplySwipeTracker {
        id: swipe
        threshold: row.replyTriggerThreshold
    }

    // Reply indicator, behind the bubble at the leading edge; made while the row is swiped.
    Loader {
        id: replyIndicator
        readonly property real progress: Math.min(row.swipeOffsetX / row.replyTriggerThreshold, 1)
        active: row.swipeOffsetX > 2
        visible: active
        width: 30
        height: 30
        x: Math.min(row.swipeOffsetX * 0.2, 10)
        anchors.verticalCenter: parent.verticalCenter
        opacity: progress
        scale: 0.55 + 0.45 * progress
        sourceComponent: Item {
            objectName: "replyIndicator"
            Rectangle {
                anchors.fill: parent
                radius: 15
                color: row.palette ? row.palette.bgCard : "white"
                border.width: 1.2
                border.color: OrloChatLogic.withAlpha(row.senderAccent, swipe.armed ? 0.85 : 0.35)
            }
            Text {
                anchors.centerIn: parent
                text: OrloKit.symbol("arrowshape.turn.up.left.fill")
                font: OrloKit.font("symbol", 16)
                color: row.senderAccent
            }
        }
    }

    Column {
        id: bubbleColumn
        objectName: "bubbleColumn"
        x: row.swipeOffsetX + (row.isUser ? row.width - width : 0)
        width: Math.max(card.width, actions.implicitWidth)
        spacing: 5

        Item {
            id: card
            objectName: "bubbleCard"
            // Placed by x, not by an anchor: a row the feed reuses for the other side must move back
            // (an anchor set to undefined leaves the item where it last was).
            x: row.isUser ? parent.width - width : 0
            width: Math.min(row.maxBubbleWidth, contents.naturalWidth + 27)
            height: contents.implicitHeight + 20

            // What a screen reader reads of the message: who spoke, then its text (tables row by row).
            Accessible.role: Accessible.ListItem
            Accessible.name: row.message && !row.pooled ? OrloChatLogic.spokenText(row.message, row.lang) : ""

            OrloBubbleShape {
                // Sized only where it shows: a hidden one painted its picture again each time the
                // row was reused for an assistant's message.
                width: row.isUser ? parent.width : 0
                height: row.isUser ? parent.height : 0
                visible: row.isUser
                topLeading: 18
                topTrailing: 18
                bottomLeading: 18
                bottomTrailing: 5
                fillStart: row.palette ? row.palette.userBubbleStart : "transparent"
                fillEnd: row.palette ? row.palette.userBubbleEnd : "transparent"
                strokeColor: row.palette ? row.palette.bubbleUserStroke : "transparent"
                strokeWidth: 1
            }

            Column {
                id: contents
                x: 13.5
                y: 10
                width: card.width - 27
                spacing: 7
                readonly property real naturalWidth: {
                    let w = 0
                    for (let i = 0; i < children.length; ++i) {
                        const c = children[i]
                        if (c.visible)
                            w = Math.max(w, c.naturalWidth !== undefined ? c.naturalWidth : c.implicitWidth)
                    }
                    return Math.min(w, row.contentMaxWidth)
                }

                // The sender, and the time beside it: one item fewer than a row of the two.
                Text {
                    objectName: "senderLine"
                    visible: !row.isUser
                    readonly property real naturalWidth: implicitWidth + (sentAt.visible ? 5 + sentAt.implicitWidth : 0)
                    text: row.message ? OrloChatLogic.senderLabel(row.message, row.lang) : ""
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 11.5, Font.Bold)
                    color: row.senderAccent
                    Text {
                        id: sentAt
                        x: parent.implicitWidth + 5
                        visible: row.timeText.length > 0
                        text: "· " + row.timeText
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 11, Font.Medium)
                        color: row.palette ? row.palette.textMuted : "gray"
                    }
                }

                Rectangle {
                    id: quotePill
                    objectName: "replyQuotePill"
                    visible: row.quoteText.length > 0
                    // Measured apart from the label, whose own size follows the pill's width.
                    readonly property real naturalWidth: Math.ceil(quoteMetrics.advanceWidth) + 3 + 7 + 18
                    TextMetrics {
                        id: quoteMetrics
                        font: quoteLabel.font
                        text: row.quoteText
                    }
                    width: Math.min(parent.width, naturalWidth)
                    height: Math.max(quoteLabel.implicitHeight, 16) + 12
                    radius: 10
                    color: row.isDark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.045)
                    Rectangle {
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: Math.min(Math.max(quoteLabel.height, 16), 34)
                        radius: 1.5
                        color: row.palette ? row.palette.accentCyan : "teal"
                    }
                    Text {
                        id: quoteLabel
                        x: 9 + 3 + 7
                        anchors.verticalCenter: parent.verticalCenter
                        width: quotePill.width - x - 9
                        // Never empty, even while hidden: an empty Text keeps watching where it lies in
                        // the view, and then every scroll step visits every item of every row.
                        text: row.quoteText.length > 0 ? row.quoteText : " "
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: OrloKit.font("system", 12)
                        color: row.palette ? row.palette.textSecondary : "gray"
                    }
                }

                Grid {
                    id: imageBlock
                    objectName: "imageBlock"
                    visible: row.imageIds.length > 0
                    readonly property var layout: OrloChatLogic.imageBlockLayout(row.imageIds.length)
                    readonly property real naturalWidth: layout.width
                    columns: Math.max(1, layout.columns)
                    spacing: layout.spacing
                    // Made anew for every message a row shows, as a fresh row makes them.
                    Repeater {
                        id: imageTiles
                        model: row.pooled ? [] : row.imageIds
                        delegate: OrloImageThumbnailTile {
                            required property string modelData
                            objectName: "imageTile_" + modelData
                            width: imageBlock.layout.tileWidth
                            height: imageBlock.layout.tileHeight
                            imageId: modelData
                            lang: root.lang
                            store: row.store
                            palette: row.palette
                            onPreviewRequested: id => row.previewImageRequested(id)
                        }
                    }
                }

                Column {
                    objectName: "fileCards"
                    visible: row.files.length > 0
                    readonly property real naturalWidth: row.contentMaxWidth
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: row.pooled ? [] : row.files
                        delegate: OrloChatFileAttachmentCard {
                            required property var modelData
                            objectName: "fileCard_" + modelData.id
                            width: parent.width
                            file: modelData
                            store: row.store
                            palette: row.palette
                            lang: row.lang
                            onShareRequested: f => row.shareFileRequested(f)
                        }
                    }
                }

                OrloMessageMarkdownContentView {
                    id: textView
                    objectName: "messageText"
                    visible: row.shownText.length > 0
                    readonly property real naturalWidth: implicitWidth
                    width: parent.width
                    text: row.shownText
                    isUser: row.isUser
                    message: row.message
                    palette: row.palette
                    ttsProgress: row.store ? row.store.ttsProgress : null
                    availableWidth: row.contentMaxWidth
                    pooled: row.pooled
                }

                Text {
                    objectName: "sentAPhoto"
                    visible: row.shownText.length === 0 && row.imageIds.length === 0 && row.files.length === 0
                    text: OrloKit.t("Sent a photo", row.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 14)
                    color: row.palette ? row.palette.textMuted : "gray"
                }

                Text {
                    visible: row.isUser && row.timeText.length > 0
                    readonly property real naturalWidth: implicitWidth
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: row.timeText
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 10.5, Font.Medium)
                    color: row.palette ? row.palette.textMuted : "gray"
                }
            }

            // The outline that turns while one of this reply's clips plays; made only while it shows.
            Loader {
                id: ttsBorder
                readonly property bool wanted: !row.isUser && row.playingThis
                // Eased here rather than on the outline, so it fades in as it is made.
                property real shown: 0
                Component.onCompleted: settle()
                onWantedChanged: {
                    ttsFade.to = wanted ? 1 : 0
                    ttsFade.restart()
                }
                NumberAnimation {
                    id: ttsFade
                    target: ttsBorder
                    property: "shown"
                    duration: 420
                    easing.type: Easing.InOutQuad
                }
                // Where a row that was just made would be: no fade left over from another message.
                function settle() {
                    ttsFade.stop()
                    shown = wanted ? 1 : 0
                }
                anchors.fill: parent
                enabled: false
                active: shown > 0
                visible: active
                sourceComponent: OrloActiveTtsBorderView {
                    objectName: "ttsBorder"
                    isDark: row.isDark
                    isAgent: row.isAgent
                    opacity: ttsBorder.shown
                }
            }
        }

        OrloBubbleActionRow {
            id: actions
            objectName: "bubbleActions"
            enabled: !row.pooled
            x: row.isUser ? parent.width - width : 0
            message: row.message
            store: row.store
            palette: row.palette
            lang: row.lang
            isCopied: row.isCopied
            playingThis: row.playingThis
            hasText: row.shownText.length > 0
            replyable: row.replyable
            onReplayPressed: {
                OrloKit.lightImpact()
                if (!row.store)
                    return
                if (row.playingThis)
                    row.store.stopTtsPlayback()
                else
                    row.store.replayTts(row.message)
            }
            onCopyPressed: row.copyRequested(row.message.text)
            onReplyPressed: {
                OrloKit.lightImpact()
                row.stageReplyQuote()
            }
        }
    }

    // Swipe-to-reply. It sits above the bubble so it sees drags that start on text too; it only takes
    // sideways drags, so the feed still scrolls.
    Item {
        objectName: "swipeArea"
        anchors.fill: parent
        z: 10
        enabled: !row.pooled
        DragHandler {
            id: swipeDrag
            target: null
            yAxis.enabled: false
            dragThreshold: 24
            grabPermissions: PointerHandler.CanTakeOverFromAnything | PointerHandler.ApprovesTakeOverByHandlersOfSameType
            onCentroidChanged: {
                if (!active)
                    return
                const p = centroid.pressPosition
                const q = centroid.position
                swipe.change(p.x, q.x - p.x, q.y - p.y, row.replyable)
            }
            onActiveChanged: {
                if (!active && swipe.end())
                    row.stageReplyQuote()
            }
        }
    }
}
