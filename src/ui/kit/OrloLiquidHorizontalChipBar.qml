import QtQuick
import Ovalin

// A horizontally scrolling row of chips, each a title with an optional symbol, the selected one on the
// tinted droplet. Like the segment bar it keeps no selection: it shows selectedId and reports a tap on
// another chip through select (onSelect). Chip titles never shrink; the row scrolls instead, and it
// scrolls by itself so that the selected chip is in view when the bar appears, when its size changes
// and when the selection moves (sliding along when the user picked it).
//
//   OrloLiquidHorizontalChipBar {
//       options: [{id: "ALL", title: ...}, {id: "site", title: "site", icon: "folder.fill"}]
//       selectedId: filter; palette: root.palette; horizontalPadding: 16
//       onSelect: id => filter = id
//   }
Item {
    id: root

    // Fields, in order: options ({id, title, icon} objects or OrloLiquidChipOption records), the
    // selected id, the palette and the outer left and right inset.
    property var options: []
    property string selectedId: ""
    property var palette: OrloKit.paletteFor("light")
    property real horizontalPadding: 16

    signal select(string id)

    readonly property Item selectedChip: chips.count > 0 && selection.selectedIndex >= 0
                                         ? chips.itemAt(selection.selectedIndex) : null

    implicitWidth: 390
    implicitHeight: track.height + 4

    // Where the selected chip lies in the scrolling content; a change means the row was laid out anew.
    readonly property real selectedChipX: root.selectedChip ? track.x + row.x + root.selectedChip.x : -1
    readonly property real selectedChipWidth: root.selectedChip ? root.selectedChip.width : 0
    onSelectedChipChanged: requestReveal(selection.animateChanges)
    onSelectedChipXChanged: requestReveal(false)
    onSelectedChipWidthChanged: requestReveal(false)

    // Coalesced to once per turn of the event loop, after the row has placed its chips.
    property bool revealAnimated: false
    function requestReveal(animated) {
        root.revealAnimated = root.revealAnimated || animated
        Qt.callLater(root.revealSelected)
    }
    function revealSelected() {
        const animated = root.revealAnimated
        root.revealAnimated = false
        if (!root.selectedChip || scroller.width <= 0)
            return
        const target = OrloSelectorStyle.chipRevealX(scroller.contentX, scroller.width, scroller.contentWidth,
                                                     root.selectedChipX, root.selectedChipWidth,
                                                     root.horizontalPadding)
        if (Math.abs(target - scroller.contentX) < 0.5)
            return
        revealScroll.stop()
        if (animated && root.visible) {
            revealScroll.from = scroller.contentX
            revealScroll.to = target
            revealScroll.start()
        } else {
            scroller.contentX = target
        }
    }

    OrloLiquidSelection {
        id: selection
        objectName: "selection"
        options: root.options
        selectedId: root.selectedId
        onSelect: id => root.select(id)
    }

    Flickable {
        id: scroller
        objectName: "chipScroller"
        anchors.fill: parent
        contentWidth: track.width + 2 * root.horizontalPadding
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onWidthChanged: root.requestReveal(false)
        onContentWidthChanged: root.requestReveal(false)
        // A finger on the row decides where it goes.
        onMovementStarted: revealScroll.stop()

        NumberAnimation {
            id: revealScroll
            target: scroller
            property: "contentX"
            duration: 340
            easing.type: Easing.OutCubic
        }

        Rectangle {
            id: track
            x: root.horizontalPadding
            y: 2
            width: row.width + 2 * OrloSelectorStyle.rowPadding
            height: row.height + 2 * OrloSelectorStyle.rowPadding
            radius: height / 2
            antialiasing: true
            color: OrloSelectorStyle.chipTrackFill(root.palette)
            border.width: 0.6
            border.color: root.palette.borderSubtle

            OrloSpringValue {
                id: dropletX
                to: root.selectedChip ? root.selectedChip.x + row.x : 0
                animated: selection.animateChanges
                response: 0.34
                dampingFraction: 0.76
            }
            OrloSpringValue {
                id: dropletWidth
                to: root.selectedChip ? root.selectedChip.width : 0
                animated: selection.animateChanges
                response: 0.34
                dampingFraction: 0.76
            }

            OrloLiquidDropletLens {
                objectName: "chipDroplet"
                visible: root.selectedChip !== null
                x: dropletX.value
                y: row.y
                width: dropletWidth.value
                height: row.height
                palette: root.palette
                accentTinted: true
            }

            Row {
                id: row
                x: OrloSelectorStyle.rowPadding
                y: OrloSelectorStyle.rowPadding
                spacing: OrloSelectorStyle.spacing

                Repeater {
                    id: chips
                    model: selection.items
                    delegate: Item {
                        id: chip
                        required property var modelData
                        required property int index
                        readonly property bool selected: index === selection.selectedIndex
                        readonly property color tone: OrloSelectorStyle.chipLabelColor(root.palette, selected)

                        objectName: "chip_" + modelData.id
                        width: label.width + 22
                        height: label.height + 13

                        Row {
                            id: label
                            anchors.centerIn: parent
                            spacing: 4.5
                            Text {
                                objectName: "chipIcon_" + chip.modelData.id
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.modelData.hasIcon
                                text: OrloKit.symbol(chip.modelData.icon)
                                font: OrloKit.font("symbol", 10, Font.DemiBold)
                                color: chip.tone
                            }
                            Text {
                                objectName: "chipTitle_" + chip.modelData.id
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.title
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                font: OrloKit.font("rounded", 11.8, chip.selected ? Font.Bold : Font.Medium)
                                color: chip.tone
                            }
                        }

                        OrloPressable {
                            name: chip.modelData.title
                            role: Accessible.RadioButton
                            checkable: true
                            checked: chip.selected
                            onActivated: selection.tap(chip.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
