import QtQuick
import Ovalin

// PLACEHOLDER until the interface kit's glass surface lands: a plain translucent fill with a rim and a
// soft shadow, taking the same settings. Replaced by the kit's component, then deleted.
Item {
    id: root

    property var palette
    property real radius: 0
    property real tintOpacity: 0.1
    property real strokeWidth: 1
    property real shadowRadius: 10
    property real shadowY: 4
    readonly property bool isDark: root.palette ? root.palette.isDark : false

    Repeater {
        model: 3
        delegate: Rectangle {
            required property int index
            readonly property real grow: root.shadowRadius * (index + 1) / 6
            x: -grow
            y: root.shadowY - grow
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: root.radius + grow
            color: Qt.rgba(0, 0, 0, (root.isDark ? 0.30 : 0.10) / 3 * (1 - index / 3))
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.palette ? OrloChatLogic.withAlpha(root.palette.bgCard, root.isDark ? 0.92 : 0.95) : "white"
        border.width: root.strokeWidth
        border.color: root.palette ? root.palette.borderSubtle : "gray"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentBlue, root.tintOpacity * 0.3) : "transparent"
        }
    }
}
