import QtQuick
import Ovalin

// The page a sheet or cover shows while the screen it stands for is not part of this version yet, so
// that opening it never shows nothing.
Item {
    id: root

    property var palette
    property string lang: "en"
    // The screen's name in code, shown small for whoever reports it.
    property string screenName: ""

    signal closeRequested()

    objectName: "pendingScreenPage"
    implicitWidth: 360
    implicitHeight: 260

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 340)
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: OrloKit.symbol("exclamationmark.triangle")
            font: OrloKit.font("symbol", 32)
            color: root.palette ? root.palette.textMuted : "gray"
        }
        Text {
            objectName: "pendingScreenText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: OrloKit.t("screen_not_built_yet", root.lang)
            font: OrloKit.font("system", 15, Font.DemiBold)
            color: root.palette ? root.palette.textPrimary : "black"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: root.screenName
            font: OrloKit.font("system", 11)
            color: root.palette ? root.palette.textMuted : "gray"
        }
        Item { width: 1; height: 8 }
        Rectangle {
            objectName: "pendingScreenClose"
            anchors.horizontalCenter: parent.horizontalCenter
            width: closeLabel.implicitWidth + 36
            height: closeLabel.implicitHeight + 18
            radius: height / 2
            color: root.palette ? root.palette.bgCard : "white"
            border.width: 1
            border.color: root.palette ? root.palette.borderSubtle : "gray"
            Text {
                id: closeLabel
                anchors.centerIn: parent
                text: OrloKit.t("Close", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 14, Font.DemiBold)
                color: root.palette ? root.palette.textPrimary : "black"
            }
            OrloPressable {
                name: closeLabel.text
                onActivated: root.closeRequested()
            }
        }
    }
}
