import QtQuick
import Ovalin

// The camera picker's page when there is no camera or access to it was refused: why, and the way
// out. Its four texts are fixed English.
Item {
    id: root

    property bool isPermissionDenied: false
    property var palette

    signal openSettings()
    signal closeRequested()

    objectName: "cameraUnavailablePage"
    implicitWidth: 390
    implicitHeight: 360

    Rectangle {
        anchors.fill: parent
        color: root.palette ? root.palette.bgElevated : "white"
    }

    component PageButton: Item {
        id: pb
        property string label
        signal activated()
        width: pbText.implicitWidth + 24
        height: pbText.implicitHeight + 14
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        Text {
            id: pbText
            anchors.centerIn: parent
            text: pb.label
            textFormat: Text.PlainText
            font: OrloKit.font("system", 15, Font.DemiBold)
            color: root.palette ? root.palette.accentBlue : "#0a84ff"
        }
        OrloPressable {
            name: pb.label
            onActivated: pb.activated()
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 56)
        spacing: 14

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            Text {
                objectName: "cameraUnavailableIcon"
                anchors.centerIn: parent
                text: OrloKit.symbol("camera.metering.unknown")
                font: OrloKit.font("symbol", 36)
                color: root.palette ? root.palette.textSecondary : "gray"
            }
        }
        Text {
            objectName: "cameraUnavailableText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.isPermissionDenied ? "Camera access is denied. Enable Camera in Settings."
                                          : "Camera is not available on this device."
            font: OrloKit.font("system", 15, Font.Medium)
            color: root.palette ? root.palette.textPrimary : "black"
        }
        PageButton {
            objectName: "cameraUnavailableSettings"
            visible: root.isPermissionDenied
            label: "Settings"
            onActivated: root.openSettings()
        }
        PageButton {
            objectName: "cameraUnavailableClose"
            label: "Close"
            onActivated: root.closeRequested()
        }
    }
}
