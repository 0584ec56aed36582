import QtQuick
import Ovalin

// One pipe table of a reply as a rounded card: never wider than the table itself; when the bubble
// offers less, the card takes what is offered and the table scrolls sideways inside it.
Item {
    id: root

    // A table block of OrloChatLogic.markdownBlocks: headers, alignments, rows, columnWidths, totalWidth.
    property var table: ({})
    property var palette
    // The width the bubble can give.
    property real availableWidth: tableWidth

    readonly property real tableWidth: root.table.totalWidth || 0
    readonly property var columnWidths: root.table.columnWidths || []
    readonly property bool isDark: root.palette ? root.palette.isDark : false

    implicitWidth: tableWidth
    implicitHeight: content.implicitHeight

    // A screen reader finds a table named by its columns, its rows, and in each row its cells.
    Accessible.role: Accessible.Table
    Accessible.name: (root.table.headers || []).join(", ")
    width: Math.min(root.tableWidth, root.availableWidth)
    height: implicitHeight

    function alignmentOf(k) {
        const a = (root.table.alignments || [])[k]
        if (a === "center")
            return Text.AlignHCenter
        if (a === "trailing")
            return Text.AlignRight
        return Text.AlignLeft
    }

    component TableRow: Row {
        id: tableRow
        property var cells: []
        property bool isHeader: false
        property int rowIndex: 0
        width: root.tableWidth
        Accessible.role: Accessible.Row
        Accessible.name: tableRow.cells.join(", ")

        Repeater {
            model: root.columnWidths.length
            delegate: Item {
                required property int index
                width: root.columnWidths[index]
                Accessible.role: tableRow.isHeader ? Accessible.ColumnHeader : Accessible.Cell
                Accessible.name: cellText.text
                height: cellText.implicitHeight + 14
                OrloSelectableText {
                    id: cellText
                    objectName: tableRow.isHeader ? "tableHeaderCell" : "tableCell"
                    x: 10
                    y: 7
                    width: Math.max(root.columnWidths[parent.index] - 20, 52)
                    horizontalAlignment: root.alignmentOf(parent.index)
                    // The font the column widths were measured in.
                    font: OrloChatLogic.tableFont(tableRow.isHeader)
                    color: !root.palette ? "black"
                           : (tableRow.isHeader ? root.palette.textPrimary : root.palette.bubbleAssistantText)
                    text: parent.index < tableRow.cells.length ? tableRow.cells[parent.index] : ""
                }
                OrloLineSpacing {
                    target: cellText
                    spacing: 2
                }
            }
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: root.palette ? root.palette.bgCard : "white"
        clip: true
        // The header's tint follows the round corners where the renderer draws effects.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OrloRoundedCornerMask {
            radius: card.radius
        }

        Flickable {
            id: scroller
            objectName: "tableScroller"
            anchors.fill: parent
            contentWidth: root.tableWidth
            contentHeight: content.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width

            Column {
                id: content
                width: root.tableWidth

                Rectangle {
                    width: root.tableWidth
                    height: headerRow.height
                    color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, root.isDark ? 0.16 : 0.10) : "transparent"
                    TableRow {
                        id: headerRow
                        cells: root.table.headers || []
                        isHeader: true
                    }
                }
                Rectangle {
                    width: root.tableWidth
                    height: 0.6
                    color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, root.isDark ? 0.24 : 0.18) : "gray"
                }
                Repeater {
                    model: (root.table.rows || []).length
                    delegate: Column {
                        required property int index
                        width: root.tableWidth
                        Rectangle {
                            visible: parent.index > 0
                            width: root.tableWidth
                            height: 0.6
                            color: root.palette ? root.palette.borderSubtle : "gray"
                        }
                        Rectangle {
                            width: root.tableWidth
                            height: dataRow.height
                            // Striping starts with the second data row.
                            color: parent.index % 2 === 1 && root.palette
                                   ? (root.isDark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(0, 0, 0, 0.025))
                                   : "transparent"
                            TableRow {
                                id: dataRow
                                cells: root.table.rows[parent.parent.index]
                                rowIndex: parent.parent.index
                            }
                        }
                    }
                }
            }
        }

        OrloTableScrollBar {
            objectName: "tableScrollBar"
            flickable: scroller
            handleColor: root.palette ? OrloChatLogic.withAlpha(root.palette.textMuted, 0.55) : "gray"
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"
    }
}
