import QtQuick
import QtQuick.Layouts
import Ovalin

// The kit's progress row: a thin track with its fill (or a sweeping segment while the amount is
// unknown), a short label and a Cancel text. Used by the running uploads and the share sheet's copy.
RowLayout {
    id: progressRow
    property real value: 0
    property bool indeterminate: false
    property color tint: "orange"
    property string label
    property string cancelText
    property color labelColor: "gray"
    property color cancelColor: "red"
    signal cancel()
    spacing: 10
    Item {
        id: bar
        objectName: progressRow.objectName + "Bar"
        Layout.fillWidth: true
        implicitHeight: 4
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Qt.alpha(progressRow.tint, 0.2)
        }
        Rectangle {
            height: parent.height
            radius: 2
            color: progressRow.tint
            width: progressRow.indeterminate ? parent.width * 0.3
                                             : parent.width * Math.max(0, Math.min(1, progressRow.value))
            x: progressRow.indeterminate ? sweep.x : 0
            Item {
                id: sweep
                NumberAnimation on x {
                    running: progressRow.indeterminate && bar.visible
                    loops: Animation.Infinite
                    from: 0
                    to: bar.width * 0.7
                    duration: 900
                }
            }
        }
    }
    Text {
        text: progressRow.label
        font: OrloKit.font("system", 11, Font.Bold)
        color: progressRow.labelColor
        textFormat: Text.PlainText
    }
    Text {
        objectName: progressRow.objectName + "Cancel"
        text: progressRow.cancelText
        font: OrloKit.font("system", 11, Font.DemiBold)
        color: progressRow.cancelColor
        textFormat: Text.PlainText
        OrloPressable {
            name: progressRow.cancelText
            anchors.margins: -6
            onActivated: progressRow.cancel()
        }
    }
}
