import QtQuick
import Ovalin

// One capsule button of the remote top bar: a symbol and an optional label, filled with the accent
// while active. A tap gives a light tap feedback, then `clicked`.
Item {
    id: root

    property string icon
    property string label: ""
    // What a screen reader reads: the label, or for an icon alone what it does.
    property string accessibleName: ""
    // A switch: `active` is its state, read as checked.
    property bool toggle: false
    property bool active: false
    property var palette

    signal clicked()

    readonly property color foreground: active ? "black" : "white"

    implicitWidth: row.implicitWidth + (label.length > 0 ? 20 : 18)
    implicitHeight: row.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.active ? (root.palette ? root.palette.accentBlue : "#E89B5B") : Qt.rgba(1, 1, 1, 0.14)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: OrloKit.symbol(root.icon)
            font: OrloKit.font("symbol", 14.5)
            color: root.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.label.length > 0
            text: root.label
            textFormat: Text.PlainText
            font: OrloKit.font("system", 11.5, Font.DemiBold)
            color: root.foreground
        }
    }
    OrloPressable {
        name: root.accessibleName.length > 0 ? root.accessibleName : root.label
        role: root.toggle ? Accessible.CheckBox : Accessible.Button
        checkable: root.toggle
        checked: root.toggle && root.active
        onActivated: {
            OrloKit.lightImpact()
            root.clicked()
        }
    }
}
