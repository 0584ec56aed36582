import QtQuick
import Ovalin

// While the assistant works: a spinner, a breathing dot, what the PC says it is doing and a cancel
// button.
Item {
    id: root

    property QtObject store: null
    property var palette
    // What lies behind, blurred under the glass where the renderer can.
    property Item backdrop: null
    property string lang: "en"
    property ContentViewController controller: null

    readonly property string statusText: root.store && root.controller ? root.controller.liveStatusText(root.store.statusText, root.lang) : ""

    implicitHeight: stripRow.implicitHeight + 16 + 6
    implicitWidth: 300

    Item {
        id: capsule
        x: 16
        width: root.width - 32
        height: stripRow.implicitHeight + 16

        OrloGlassModifier {
            anchors.fill: parent
            preset: "liveTaskStrip"
            palette: root.palette
            backdrop: root.backdrop
        }
        Row {
            id: stripRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            spacing: 8
            Loader {
                id: spinner
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                active: root.visible
                source: OrloChatLogic.moduleViewUrl("OrloBusySpinner")
                onLoaded: item.tint = Qt.binding(() => root.palette ? root.palette.accentAmber : "orange")
            }
            Rectangle {
                objectName: "livePulseDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: root.palette ? root.palette.accentAmber : "orange"
                opacity: root.controller && root.controller.livePulseOn ? 1.0 : 0.35
                Behavior on opacity { NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
            }
            Text {
                objectName: "liveStatusText"
                anchors.verticalCenter: parent.verticalCenter
                width: stripRow.width - spinner.width - 6 - cancel.width - 4 * stripRow.spacing - 4
                text: root.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrloKit.font("system", 12.5, Font.Medium)
                color: root.palette ? root.palette.textSecondary : "gray"
            }
            Item { width: 4; height: 1 }
            Text {
                id: cancel
                objectName: "liveCancelButton"
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol("xmark.circle.fill")
                font: OrloKit.font("symbol", 21)
                color: root.palette ? root.palette.accentRed : "red"
                OrloPressable {
                    name: OrloKit.t("Cancel", root.lang)
                    onActivated: if (root.store) root.store.cancelGeneration()
                }
            }
        }
    }

    // The dot breathes between 0.35 and 1 while the strip is on screen.
    Timer {
        interval: 800
        repeat: true
        running: root.visible && !!root.controller
        triggeredOnStart: true
        onTriggered: root.controller.livePulseOn = !root.controller.livePulseOn
        onRunningChanged: if (!running && root.controller) root.controller.livePulseOn = false
    }
}
