import QtQuick

// A soft coloured shadow under a rounded face, drawn as a few widening rings so that every renderer
// shows it. Put it inside the face; it fills the face, sits behind it and reaches blur points out.
Item {
    id: shadow

    property color shadowColor: "black"
    property real shadowOpacity: 0.3
    property real blur: 10
    property real offsetY: 4
    property real cornerRadius: 14

    anchors.fill: parent
    z: -1

    Repeater {
        model: 4
        delegate: Rectangle {
            required property int index
            readonly property real spread: shadow.blur * (index + 1) / 8
            x: -spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            color: Qt.rgba(shadow.shadowColor.r, shadow.shadowColor.g, shadow.shadowColor.b,
                           shadow.shadowOpacity / 4 * (1 - index / 5))
        }
    }
}
