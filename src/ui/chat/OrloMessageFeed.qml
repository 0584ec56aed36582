import QtQuick
import Ovalin

// The conversation as a scrolling list, one bubble row per message. It tells the screen's controller
// where its end lies, so the controller can follow new content while the user is at the end and raise
// the unread flag while they read further up; it scrolls when the controller asks.
ListView {
    id: feed

    property QtObject store: null
    property var palette
    property string lang: "en"
    property ContentViewController controller: null
    // Clear room below the last row, kept free of the chrome over the feed's end (the screen decides).
    property real bottomInset: 104

    // A tap on the conversation ends text editing, as one on the background does.
    signal dismissKeyboard()

    // The lower edge of the bottom anchor, counted from the top of the visible area.
    readonly property real bottomAnchorMaxY: feed.originY + feed.contentHeight - feed.contentY

    objectName: "messageFeed"
    clip: false
    spacing: 10
    boundsBehavior: Flickable.StopAtBounds
    // Rows are built as they come into view; a margin around it is kept ready: a screen and a half, or
    // a quarter of a screen where the window draws on the processor, whose renderer visits every node of
    // every built row on each scroll step. A row that leaves the margin is kept aside and shows the next
    // message that comes in, instead of a new row being made.
    readonly property real margin: Math.max(0, height * (GraphicsInfo.api === GraphicsInfo.Software ? 0.25 : 1.5))
    cacheBuffer: margin
    reuseItems: true
    model: feed.store ? feed.store.messagesModel : null

    // The list puts no spacing between its header and the first row: the header holds both the clear
    // spacer and that spacing.
    header: Item {
        objectName: "feedTopSpacer"
        width: feed.width
        height: feed.controller ? feed.controller.feedTopInset() : 86
    }
    footer: Item {
        objectName: "bottom_anchor"
        width: feed.width
        height: feed.bottomInset + feed.spacing
        // Not while the list builds it: laying the list out from inside its own creation breaks it.
        property bool built: false
        Component.onCompleted: built = true
        onHeightChanged: if (built) feed.endRoomChanged()
    }

    delegate: OrloMessageBubbleRow {
        id: bubbleRow
        required property var model
        readonly property var messageId: model.messageId
        objectName: pooled ? "" : "messageRow_" + messageId
        // A row kept aside after its message left the list lets go of it (the model can no longer
        // read it); one kept aside while scrolling keeps its message until it shows the next one.
        message: model.index < 0 ? undefined : model.message
        x: 12
        width: feed.width - 24
        store: feed.store
        palette: feed.palette
        lang: feed.lang
        isCopied: !!feed.controller && feed.controller.copiedMessageId !== undefined
                  && feed.controller.copiedMessageId === messageId
        replyTriggerThreshold: 46
        // Drawn as it is, never from a picture of itself (a layer): the software renderer shows such a
        // picture a frame late, and when the row changed in the frame the picture was synced in (a
        // spinner gone, a photo or a status that arrived), not at all until something else asks for
        // a frame.
        onCopyRequested: text => { if (feed.controller) feed.controller.copyMessageText(messageId, text) }
        onPreviewImageRequested: id => { if (feed.controller) feed.controller.presentPreviewChatImage(id) }
        onShareFileRequested: f => { if (feed.controller) feed.controller.shareFileAttachment(f) }
        // A row kept aside leaves the window, so the scene holds no nodes of it while it waits; it comes
        // back into the list when it shows a message again.
        ListView.onPooled: {
            bubbleRow.pooled = true
            bubbleRow.resetForReuse()
            bubbleRow.parent = null
        }
        ListView.onReused: {
            bubbleRow.parent = feed.contentItem
            bubbleRow.resetForReuse()
            bubbleRow.pooled = false
        }
    }

    // Reported when the view moves or changes size, not when content grows under it: growth at the end
    // is followed by the controller, and must not read as the user having scrolled away.
    // Our own scroll to the end passes through "far from the end" on its way; it reports where it lands.
    function reportAnchor() {
        if (!feed.controller)
            return
        // A new size first: the list may move the view for it (building rows for the new height)
        // before this item's own size handlers run, and that move must not read as the user leaving.
        feed.controller.feedResized(feed.width, feed.height)
        // Computed here: a binding on contentY may not have caught up when this handler runs.
        if (!endScroll.running)
            feed.controller.reportBottomAnchor(feed.originY + feed.contentHeight - feed.contentY, feed.height)
    }
    onContentYChanged: if (!placingAtEnd) reportAnchor()
    // Content that changes size under a still view: while the feed holds its end (rows being built as
    // it opens), and at its end, where a row laid out a fraction shorter leaves the view that fraction
    // past the end.
    function reportResize() {
        if (feed.controller && !endScroll.running && !placingAtEnd)
            feed.controller.reportContentResized(feed.originY + feed.contentHeight - feed.contentY, feed.height)
    }
    onContentHeightChanged: reportResize()
    onOriginYChanged: reportResize()
    // A viewport that changes size (the window resized, the screen laid out) keeps the end in view
    // when the user was there: narrower, the rows re-wrap taller a frame later, and the controller
    // holds the end until they have settled.
    onWidthChanged: reportAnchor()
    onHeightChanged: reportAnchor()

    // A composer that grows (more lines, a quote, staged attachments) takes room at the end: a feed that
    // was at its end stays there, so the last row moves up with the composer instead of going under it.
    function endRoomChanged() {
        if (feed.controller && feed.controller.isUserNearBottom)
            feed.scrollToEnd(0)
        else
            reportAnchor()
    }

    // Scrolls the end into view: at once, or eased out over `seconds`.
    function scrollToEnd(seconds) {
        // A finger on the list decides where it goes.
        if (feed.dragging)
            return
        feed.forceLayout()
        if (seconds <= 0 || !feed.visible) {
            endScroll.stop()
            feed.placeAtEnd()
            return
        }
        endScroll.stop()
        endScroll.startY = feed.contentY
        endScroll.progress = 0
        endScroll.duration = Math.round(seconds * 1000)
        endScroll.start()
    }
    readonly property bool endScrollRunning: endScroll.running

    // Puts the view at its end and reports only where it comes to rest. The list clamps its jump to a
    // bound it worked out at an earlier layout and rounds a place within that bound to whole pixels:
    // once rows above have moved the content by a fraction of a pixel since (the bound is not worked
    // out again while the content's height stays the same), that leaves the view a fraction past or
    // short of its end, every time it is asked. Reporting that stop on the way would ask for the end
    // again, and again, for as long as the list keeps its bound.
    property bool placingAtEnd: false
    // The content's place when the view stands at its end (its start when everything fits).
    function endContentY() {
        return Math.max(feed.originY, feed.originY + feed.contentHeight - feed.height)
    }
    function placeAtEnd() {
        feed.placingAtEnd = true
        feed.positionViewAtEnd()
        const end = feed.endContentY()
        if (feed.controller && feed.controller.isOffTheEndByAFraction(end - feed.contentY))
            feed.contentY = end
        feed.placingAtEnd = false
        feed.reportAnchor()
    }
    // The end is aimed at afresh on every step: rows built on the way (estimated until then, reused
    // for other messages) and a reply that grows move it while the scroll runs, and a target taken at
    // the start would stop short of it.
    NumberAnimation {
        id: endScroll
        property real startY: 0
        property real progress: 0
        target: endScroll
        property: "progress"
        to: 1
        easing.type: Easing.OutQuad
        onProgressChanged: {
            const end = feed.endContentY()
            feed.contentY = endScroll.startY + (end - endScroll.startY) * endScroll.progress
        }
        onFinished: {
            // Rows laid out a frame later may still push the end down: held until quiet. The hold
            // starts before the last jump, so where that jump lands is judged under it: the rows it
            // builds can leave the end further down than the scroll aimed (they were estimated until
            // then), which is no reader scrolling away, and a rest a fraction of a pixel off is put
            // right too.
            if (feed.controller)
                feed.controller.endScrollLanded()
            feed.placeAtEnd()
        }
    }
    TapHandler {
        // Not a control: a tap on the background only ends editing.
        readonly property bool pointerOnly: true
        property bool held: false
        onLongPressed: held = true
        onTapped: {
            if (!held)
                feed.dismissKeyboard()
            held = false
        }
        onCanceled: held = false
    }

    // A finger (or the wheel) on the list wins over a scroll of ours, and ends holding the end.
    onMovementStarted: {
        endScroll.stop()
        if (feed.controller)
            feed.controller.feedMovedByUser()
    }

    Connections {
        target: feed.controller
        function onScrollToBottomRequested(seconds) { feed.scrollToEnd(seconds) }
    }
    // A conversation opening goes into the list end first: the feed goes to that end before laying
    // the rows out, so it never builds a row of the conversation's start (the rest of the list goes
    // in above the rows laid out, which stay where they are).
    Connections {
        target: feed.model
        function onEndRowsInsertedFirst() {
            if (feed.controller && feed.controller.isOpeningAtEnd() && !feed.dragging)
                feed.openAtEnd()
        }
    }
    function openAtEnd() {
        // No margin until the end is drawn: it would be built at once, before the first frame.
        feed.cacheBuffer = 0
        // Rows that go in wholly below the view's lower edge are not built, and the jump to the end
        // then builds just the last screenful.
        feed.contentY = feed.originY - 4 * feed.height
        feed.positionViewAtEnd()
        marginAfterOpening.restart()
    }
    // The margin comes back once the end has been drawn. (Not from a frame signal of the window:
    // building rows from inside the window's frame handling broke the list's items.)
    Timer {
        id: marginAfterOpening
        interval: 100
        onTriggered: feed.cacheBuffer = Qt.binding(() => feed.margin)
    }

    Component.onCompleted: {
        if (feed.controller)
            feed.controller.feedShown()
        Qt.callLater(() => feed.positionViewAtEnd())
    }
}
