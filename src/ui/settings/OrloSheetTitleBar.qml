import QtQuick
import Ovalin

// The bar of the sheets opened from the settings (devices, feedback, legal): the inline title and the
// round close button on the trailing side, which gives a light tap and asks to close.
Item {
    id: bar

    property var palette: OrloKit.paletteFor("light")
    property string title: ""
    property string lang: "en"
    // objectName of the close button.
    property string closeName: "sheetClose"

    signal closeTapped()

    implicitWidth: 360
    implicitHeight: 52

    Text {
        anchors.centerIn: parent
        width: parent.width - 120
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: OrloKit.font("system", 16, Font.DemiBold)
        color: bar.palette.textPrimary
    }
    Text {
        objectName: bar.closeName
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: OrloKit.symbol("xmark.circle.fill")
        font: OrloKit.font("symbol", 20)
        color: bar.palette.textMuted
        OrloPressable {
            anchors.margins: -8
            name: OrloKit.t("Close", bar.lang)
            onActivated: {
                OrloKit.lightImpact()
                bar.closeTapped()
            }
        }
    }
}
