import QtQuick
import Ovalin

// The small glossy capsule behind the selected option of a segment or chip bar: a fill and a thin rim
// inside the outline. It takes the frame of the option it sits behind.
Item {
    id: root

    property var palette: OrloKit.paletteFor("light")
    property bool accentTinted: false

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: OrloSelectorStyle.lensFill(root.palette, root.accentTinted)
        border.width: 0.75
        border.color: OrloSelectorStyle.lensRim(root.palette, root.accentTinted)
    }
}
