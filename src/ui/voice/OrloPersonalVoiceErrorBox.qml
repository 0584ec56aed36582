import QtQuick
import Ovalin

// The personal-voice sheet's red error box, used by all three screens: a message and, when given, a
// detail under it. Both may come from the PC and are shown as plain text.
Rectangle {
    id: box

    property var palette: OrloKit.paletteFor("light")
    property string message: ""
    property string detail: ""

    objectName: "pvErrorBox"
    implicitWidth: 358
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: box.palette.dangerSoftBg
    border.color: Qt.rgba(box.palette.accentRed.r, box.palette.accentRed.g, box.palette.accentRed.b, 0.35)
    border.width: 1

    Text {
        id: icon
        x: 12
        y: 13
        text: OrloKit.symbol("exclamationmark.triangle.fill")
        font: OrloKit.font("symbol", 15)
        color: box.palette.accentRed
    }
    Column {
        id: column
        x: icon.x + icon.width + 9
        y: 12
        width: box.width - x - 14
        spacing: 4
        Text {
            objectName: "pvErrorMessage"
            width: parent.width
            text: box.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: box.palette.textPrimary
            font: OrloKit.font("system", 12.5, Font.DemiBold)
        }
        Text {
            objectName: "pvErrorDetail"
            width: parent.width
            visible: box.detail.length > 0
            text: box.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: box.palette.textMuted
            font: OrloKit.font("system", 11.5)
        }
    }
}
