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

    readonly property var blocks: OrloChatLogic.markdownBlocks(root.text)
    readonly property bool hasBlocks: root.blocks.length > 0

    implicitWidth: root.hasBlocks ? blockColumn.widest : single.implicitWidth
    implicitHeight: root.hasBlocks ? blockColumn.implicitHeight : single.implicitHeight

    component ProseBlock: Item {
        id: prose
        property string content: ""
        property var scalarStart: null
        implicitWidth: body.implicitWidth
        implicitHeight: body.implicitHeight
        // Only the kind of text the row shows is built (a text document each is what a row costs most
        // as it scrolls into view).
        Loader {
            id: body
            width: prose.width
            sourceComponent: root.isUser ? plainProse : spokenProse
        }
        Component {
            id: plainProse
            OrloSelectableText {
                id: plain
                objectName: "plainMessageText"
                font: OrloKit.font("system", 15)
                color: root.palette ? root.palette.textPrimary : "black"
                selectionColor: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, 0.35) : "#553B82F6"
                selectedTextColor: color
                text: prose.content
                OrloLineSpacing {
                    target: plain
                    spacing: 3
                }
            }
        }
        Component {
            id: spokenProse
            OrloVoiceSyncedMessageTextView {
                text: prose.content
                message: root.message
                palette: root.palette
                ttsProgress: root.ttsProgress
                baseScalarOffset: prose.scalarStart
            }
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
            model: root.blocks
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
