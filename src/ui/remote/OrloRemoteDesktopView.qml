import QtQuick
import Ovalin

// The remote desktop: the PC's picture full screen, driven by touch, with the top bar, the
// connection card, the shortcut ribbon, the trackpad mouse bar and the stream settings. Made with
// the store, the palette and the language; `dismiss` asks whoever shows it to close it. It owns one
// session for its whole life, starts it when shown and ends it (after letting go of held mouse
// buttons, with a goodbye) when hidden or destroyed. Always dark.
Item {
    id: root
    objectName: "remoteDesktopView"

    property QtObject store: null
    property var palette
    property string lang: "en"
    signal dismiss()

    // The screen's state and its session.
    readonly property OrloRemoteDesktopModel screen: screenModel
    readonly property var controller: screenModel.controller
    // Members by their names.
    readonly property Item topHudBar: hudBarItem
    readonly property Item connectionOverlayView: overlayItem
    readonly property Item remoteSettingsSheet: sheetItem
    readonly property Component hudButton: Component { RemoteHudButton { palette: root.palette } }
    function releaseAllHeldButtons() { screenModel.releaseAllHeldButtons() }

    implicitWidth: 390
    implicitHeight: 844

    OrloRemoteDesktopModel {
        id: screenModel
        lang: root.lang
        onDismissRequested: root.dismiss()
    }

    Component.onCompleted: {
        if (visible)
            screenModel.appeared(root.store)
    }
    onVisibleChanged: visible ? screenModel.appeared(root.store) : screenModel.disappeared()
    Component.onDestruction: screenModel.disappeared()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    OrloRemoteVideoCanvas {
        id: canvas
        objectName: "remoteCanvas"
        // Not a control: the PC's own screen under the finger; the keyboard reaches the PC through the
        // bar's Keys and shortcuts.
        readonly property bool pointerOnly: true
        anchors.fill: parent
        controller: root.controller
        isExternalButtonHeld: screenModel.isExternalButtonHeld
    }

    OrloRemoteKeyboardBridge {
        objectName: "keyboardBridge"
        width: 1
        height: 1
        opacity: 0.01
        presented: screenModel.showKeyboard
        onPresentedChanged: screenModel.showKeyboard = presented
        onText: typed => root.controller.sendKeyText(typed)
        onCombo: key => root.controller.sendKeyCombo(key)
    }

    // Trackpad cursor: on the picture point the trackpad's events address.
    Item {
        id: cursorMarker
        objectName: "cursorMarker"
        visible: screenModel.showCursorMarker
        readonly property point at: {
            const c = root.controller
            // Read every input, so the marker follows each of them.
            void (c.cursorNx + c.cursorNy + c.zoomScale + c.panOffset.width + c.panOffset.height
                  + c.streamWidth + c.streamHeight)
            return screenModel.cursorMarkerPosition(root.width, root.height)
        }
        x: at.x
        y: at.y
        Rectangle {
            x: -12; y: -12; width: 24; height: 24; radius: 12
            color: root.palette ? root.palette.accentBlue : "#E89B5B"
            opacity: 0.32
        }
        Rectangle {
            x: -4.5; y: -4.5; width: 9; height: 9; radius: 4.5
            color: "white"
            border.color: root.palette ? root.palette.accentBlue : "#E89B5B"
            border.width: 2
        }
    }

    // The connection card, while the link is not up.
    Item {
        id: card
        objectName: "connectionCard"
        visible: screenModel.showOverlay && overlayItem.hasContent
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        height: overlayItem.implicitHeight + 48
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.84)
            border.color: Qt.rgba(1, 1, 1, 0.16)
            border.width: 1
        }
        // The card takes the touches that land on it; the picture behind does not.
        MouseArea { anchors.fill: parent }
        RemoteConnectionOverlay {
            id: overlayItem
            objectName: "connectionOverlayView"
            x: 24
            y: 24
            width: parent.width - 48
            screen: screenModel
            palette: root.palette
        }
    }

    // The control column: the bar at the top, the ribbon and the mouse bar at the bottom.
    RemoteTopHudBar {
        id: hudBarItem
        objectName: "topHudBar"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        screen: screenModel
        palette: root.palette
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0

        Item {
            id: ribbonSlot
            width: parent.width
            readonly property bool shown: screenModel.showRibbon
            // Hidden, it keeps the keyboard out too.
            enabled: shown
            height: shown ? ribbon.implicitHeight + 8 : 0
            opacity: shown ? 1 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            RemoteShortcutRibbon {
                id: ribbon
                objectName: "shortcutRibbon"
                x: 12
                width: parent.width - 24
                screen: screenModel
                palette: root.palette
            }
        }
        Item {
            id: mouseBarSlot
            width: parent.width
            readonly property bool shown: screenModel.showMouseBar
            // Hidden, it keeps the keyboard out too.
            enabled: shown
            height: shown ? 40 + 12 : 0
            opacity: shown ? 1 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            RemoteTrackpadMouseBar {
                objectName: "trackpadMouseBar"
                x: 16
                width: parent.width - 32
                screen: screenModel
                palette: root.palette
            }
        }
    }

    RemoteSettingsSheet {
        id: sheetItem
        objectName: "remoteSettingsSheet"
        anchors.fill: parent
        screen: screenModel
        palette: root.palette
    }
}
