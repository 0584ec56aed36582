import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// What the card over the picture says while the link is not up: a spinner with the progress text
// while connecting, else the failure with Retry and Close, else nothing.
Column {
    id: root

    property OrloRemoteDesktopModel screen
    property var palette
    readonly property string content: screen ? screen.overlayContent : ""
    readonly property bool hasContent: content.length > 0
    readonly property color accent: palette ? palette.accentBlue : "#E89B5B"

    spacing: 14

    BusyIndicator {
        objectName: "overlaySpinner"
        visible: root.content === "connecting"
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        scale: 1.25
        contentItem: Item {
            implicitWidth: 28
            implicitHeight: 28
            Repeater {
                model: 8
                Rectangle {
                    required property int index
                    x: 12 + 11 * Math.cos(index * Math.PI / 4) - 1.5
                    y: 12 + 11 * Math.sin(index * Math.PI / 4) - 1.5
                    width: 5; height: 5; radius: 2.5
                    color: root.accent
                    opacity: 0.2 + 0.8 * index / 8
                }
            }
            RotationAnimator on rotation {
                running: root.content === "connecting"
                from: 0; to: 360; duration: 1000; loops: Animation.Infinite
            }
        }
    }
    Text {
        objectName: "overlayProgress"
        visible: root.content === "connecting"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.content === "connecting" ? root.screen.overlayText : ""
        textFormat: Text.PlainText
        font: OrloKit.font("system", 14.5, Font.DemiBold)
        color: "white"
    }
    Text {
        visible: root.content === "error"
        anchors.horizontalCenter: parent.horizontalCenter
        text: OrloKit.symbol("display.trianglebadge.exclamationmark")
        font: OrloKit.font("symbol", 40)
        color: "#FF9500"
    }
    Text {
        objectName: "overlayError"
        visible: root.content === "error"
        width: root.width
        leftPadding: 26
        rightPadding: 26
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.content === "error" ? root.screen.overlayText : ""
        textFormat: Text.PlainText
        font: OrloKit.font("system", 13.5)
        color: Qt.rgba(1, 1, 1, 0.9)
    }
    Row {
        visible: root.content === "error"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Item {
            objectName: "overlayRetry"
            width: retryText.implicitWidth + 40
            height: retryText.implicitHeight + 20
            Rectangle { anchors.fill: parent; radius: height / 2; color: root.accent }
            Text {
                id: retryText
                anchors.centerIn: parent
                text: root.screen ? root.screen.texts["Retry"] : ""
                font: OrloKit.font("system", 14, Font.DemiBold)
                color: "black"
            }
            OrloPressable {
                name: retryText.text
                onActivated: root.screen.retry()
            }
        }
        Item {
            objectName: "overlayClose"
            width: closeText.implicitWidth + 40
            height: closeText.implicitHeight + 20
            Rectangle { anchors.fill: parent; radius: height / 2; color: Qt.rgba(1, 1, 1, 0.18) }
            Text {
                id: closeText
                anchors.centerIn: parent
                text: root.screen ? root.screen.texts["Close"] : ""
                font: OrloKit.font("system", 14, Font.DemiBold)
                color: "white"
            }
            OrloPressable {
                name: closeText.text
                onActivated: root.screen.closeFromCard()
            }
        }
    }
}
