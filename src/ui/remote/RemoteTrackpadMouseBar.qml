import QtQuick
import Ovalin

// Trackpad mode's mouse buttons: Left Click and Right Click held for as long as a finger rests on
// them, and the drag lock between them that keeps the left button down.
Row {
    id: root

    property OrloRemoteDesktopModel screen
    property var palette
    readonly property color accent: palette ? palette.accentBlue : "#E89B5B"
    readonly property bool locked: !!screen && screen.isLeftHoldLocked

    spacing: 12
    height: 40

    component HoldLook: Item {
        property bool lit
        property string title
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: parent.lit ? Qt.rgba(0.91, 0.61, 0.36, 0.95) : Qt.rgba(0, 0, 0, 0.72)
            border.width: 1
            border.color: parent.lit ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(1, 1, 1, 0.22)
        }
        Text {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: parent.title
            textFormat: Text.PlainText
            font: OrloKit.font("system", 12.5, Font.DemiBold)
            color: parent.lit ? "black" : "white"
        }
    }

    // A mouse button held for as long as a finger rests on it; for the keyboard, as long as Space or
    // Return is down, and a screen reader's Press clicks it (down, then up).
    component HoldButton: OrloHoldMouseButton {
        id: hold
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: hold.title
        Accessible.focusable: true
        Accessible.focused: hold.activeFocus
        Accessible.onPressAction: {
            hold.down()
            hold.up()
        }
        Keys.onPressed: event => {
            if (OrloKit.takePressKey(event))
                hold.down()
        }
        Keys.onReleased: event => {
            if (OrloKit.takePressKey(event))
                hold.up()
        }
        onActiveFocusChanged: OrloKit.focusRing(hold, activeFocus)
    }

    HoldButton {
        id: left
        objectName: "holdLeft"
        width: (root.width - lock.width - 2 * root.spacing) / 2
        height: 40
        title: root.screen ? root.screen.texts["Left Click"] : ""
        isActive: !!root.screen && (root.screen.isLeftButtonHeld || root.screen.isLeftHoldLocked)
        onDown: root.screen.leftDown()
        onUp: root.screen.leftUp()
        HoldLook { lit: left.lit; title: left.title }
    }
    Item {
        id: lock
        objectName: "dragLock"
        width: lockText.implicitWidth + 32
        height: 40
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: root.locked ? root.accent : Qt.rgba(0, 0, 0, 0.72)
            border.color: Qt.rgba(1, 1, 1, 0.22)
            border.width: 1
        }
        Text {
            id: lockText
            anchors.centerIn: parent
            text: root.screen ? root.screen.texts[root.locked ? "Dragging" : "Drag"] : ""
            font: OrloKit.font("system", 12.5, Font.DemiBold)
            color: root.locked ? "black" : "white"
        }
        OrloPressable {
            name: root.screen ? root.screen.texts["Drag lock"] : ""
            role: Accessible.CheckBox
            checkable: true
            checked: root.locked
            onActivated: root.screen.dragLockTapped()
        }
    }
    HoldButton {
        id: right
        objectName: "holdRight"
        width: left.width
        height: 40
        title: root.screen ? root.screen.texts["Right Click"] : ""
        isActive: !!root.screen && root.screen.isRightButtonHeld
        onDown: root.screen.rightDown()
        onUp: root.screen.rightUp()
        HoldLook { lit: right.lit; title: right.title }
    }
}
