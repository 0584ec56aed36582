import QtQuick
import Ovalin

// The store's toast at the top of the screen, 64 pt below the safe area, over everything (the drawer
// included). It takes no touches: they reach whatever lies below.
Item {
    id: root

    property string message: ""
    property var palette
    // What lies behind, blurred under the glass where the renderer can.
    property Item backdrop: null
    property real safeAreaTop: 0

    readonly property bool shown: root.message.trim().length > 0
    // Keeps the last text while the capsule fades out.
    property string shownText: ""
    onMessageChanged: if (root.message.trim().length > 0) root.shownText = root.message.trim()
    Component.onCompleted: if (root.message.trim().length > 0) root.shownText = root.message.trim()

    objectName: "toastOverlay"
    enabled: false

    // Made the first time a toast shows.
    OrloLazyLoader {
        id: capsule
        objectName: "toastCapsule"
        wanted: root.shown
        x: 24 + Math.max(0, (root.width - 48 - width) / 2)
        y: root.safeAreaTop + 64 + (root.shown ? 0 : -24)
        opacity: root.shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { SpringAnimation { spring: 4.5; damping: 0.35; epsilon: 0.25 } }
        Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        sourceComponent: Component {
            Item {
                implicitWidth: Math.min(root.width - 48, toastRow.implicitWidth + 30)
                implicitHeight: toastRow.implicitHeight + 18

                OrloGlassModifier {
                    anchors.fill: parent
                    preset: "toast"
                    palette: root.palette
                    backdrop: root.backdrop
                }
                Row {
                    id: toastRow
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        objectName: "toastDot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: root.palette ? root.palette.accentBlue : "blue"
                    }
                    Text {
                        objectName: "toastText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, root.width - 48 - 30 - 15)
                        text: root.shownText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        font: OrloKit.font("system", 13, Font.DemiBold)
                        color: root.palette ? root.palette.textPrimary : "black"
                    }
                }
            }
        }
    }
}
