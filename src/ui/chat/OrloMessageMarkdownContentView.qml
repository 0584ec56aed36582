import QtQuick
import Ovalin

// The text of one message: in one piece, or, when it holds pipe tables, as prose pieces and table
// cards. Prose stays literal text (never interpreted as markdown or markup); assistant prose lights up
// the sentence being spoken.
Item {
    id: root

    property string text: ""
    property bool isUser: false
    property var message
    property var palette
    property QtObject ttsProgress: null
    // The width the bubble can give; tables wider than this scroll sideways.
    property real availableWidth: 300
    // Set while the row is kept aside for another message: its table cards go, to be made anew.
    property bool pooled: false

    readonly property var blocks: OrloChatLogic.markdownBlocks(root.text)
    readonly property bool hasBlocks: root.blocks.length > 0

    implicitWidth: root.hasBlocks ? blockColumn.widest : single.implicitWidth
    implicitHeight: root.hasBlocks ? blockColumn.implicitHeight : single.implicitHeight

    // One text document per piece of prose, the same kind for both sides, so a row the feed hands from
    // a user's message to a reply keeps it and only takes the new text.
    component ProseBlock: OrloVoiceSyncedMessageTextView {
        property string content: ""
        property var scalarStart: null
        text: content
        isUser: root.isUser
        message: root.message
        palette: root.palette
        ttsProgress: root.ttsProgress
        baseScalarOffset: scalarStart
    }

    function resetForReuse() {
        single.resetForReuse()
        for (let i = 0; i < blockRepeater.count; ++i) {
            const loader = blockRepeater.itemAt(i)
            if (loader && loader.item && loader.item.resetForReuse)
                loader.item.resetForReuse()
        }
    }

    ProseBlock {
        id: single
        visible: !root.hasBlocks
        width: root.width
        content: root.hasBlocks ? "" : root.text
        scalarStart: null
    }

    Column {
        id: blockColumn
        objectName: "markdownBlocks"
        visible: root.hasBlocks
        width: root.width
        spacing: 8
        property real widest: {
            let w = 0
            for (let i = 0; i < blockRepeater.count; ++i) {
                const loader = blockRepeater.itemAt(i)
                if (loader && loader.item)
                    w = Math.max(w, loader.item.implicitWidth)
            }
            return w
        }

        Repeater {
            id: blockRepeater
            model: root.pooled ? [] : root.blocks
            // Unsized, so each block keeps its own width (a table card is no wider than its table).
            delegate: Loader {
                required property var modelData
                sourceComponent: modelData.isTable ? tableComponent : proseComponent
                Component {
                    id: tableComponent
                    OrloMarkdownTableCard {
                        table: modelData
                        palette: root.palette
                        availableWidth: Math.min(root.availableWidth, blockColumn.width)
                    }
                }
                Component {
                    id: proseComponent
                    ProseBlock {
                        width: blockColumn.width
                        content: modelData.content
                        scalarStart: modelData.scalarStart
                    }
                }
            }
        }
    }
}
