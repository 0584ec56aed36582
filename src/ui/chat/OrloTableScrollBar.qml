import QtQuick
import Ovalin

// A table card's sideways scroll bar: a thin handle along the card's bottom edge while the table is
// wider than the card. Dragging the handle scrolls the table; pressing the track beside it brings the
// handle's middle there. Drawn with plain items, so a reply with a table loads no controls module.
Item {
    id: bar

    property Flickable flickable: null
    property color handleColor: "gray"
    property real leadingInset: 12
    property real trailingInset: 12
    property real bottomInset: 2
    property real thickness: 3

    readonly property real trackLength: Math.max(0, width - leadingInset - trailingInset)
    readonly property var handle: flickable
                                  ? OrloChatLogic.scrollHandle(trackLength, flickable.width, flickable.contentWidth,
                                                               flickable.contentX - flickable.originX)
                                  : ({ position: 0, size: 0 })

    visible: handle.size > 0
    anchors.left: flickable ? flickable.left : undefined
    anchors.right: flickable ? flickable.right : undefined
    anchors.bottom: flickable ? flickable.bottom : undefined
    height: thickness + bottomInset

    Rectangle {
        objectName: "tableScrollHandle"
        x: bar.leadingInset + bar.handle.position
        width: bar.handle.size
        height: bar.thickness
        radius: bar.thickness / 2
        color: bar.handleColor
    }

    MouseArea {
        // Not a control: the table scrolls with the keyboard and a screen reader reads its cells.
        readonly property bool pointerOnly: true
        anchors.fill: parent
        preventStealing: true
        // Where in the handle it was taken, so it does not jump under the finger.
        property real grip: 0
        function scrollTo(x) {
            const f = bar.flickable
            f.contentX = f.originX + OrloChatLogic.scrollContentAt(x - grip - bar.leadingInset, bar.trackLength,
                                                                   f.width, f.contentWidth)
        }
        onPressed: mouse => {
            const start = bar.leadingInset + bar.handle.position
            const onHandle = mouse.x >= start && mouse.x <= start + bar.handle.size
            grip = onHandle ? mouse.x - start : bar.handle.size / 2
            if (!onHandle)
                scrollTo(mouse.x)
        }
        onPositionChanged: mouse => scrollTo(mouse.x)
    }
}
