import QtQuick
import Ovalin

// A switch with its title and an optional subtitle. The row shows `checked` and reports a flip through
// toggled(on); the caller stores the value and passes it back.
Item {
    id: row

    property string title: ""
    property string subtitle: ""
    property bool checked: false
    property bool enabled: true
    property var palette: OrloKit.paletteFor("light")

    signal toggled(bool on)

    implicitWidth: 320
    implicitHeight: Math.max(labels.implicitHeight, track.height)
    opacity: row.enabled ? 1 : 0.5

    Column {
        id: labels
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: OrloKit.font("system", 13, Font.Medium)
            color: row.palette.textPrimary
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: OrloKit.font("system", 11)
            color: row.palette.textMuted
        }
    }
    Rectangle {
        id: track
        objectName: row.objectName.length > 0 ? row.objectName + "_switch" : ""
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 51
        height: 31
        radius: height / 2
        antialiasing: true
        color: row.checked ? row.palette.accentBlue : row.palette.borderSubtle
        Behavior on color { ColorAnimation { duration: 150 } }
        Rectangle {
            width: 27
            height: 27
            radius: width / 2
            antialiasing: true
            y: 2
            x: row.checked ? parent.width - width - 2 : 2
            Behavior on x { NumberAnimation { duration: 150 } }
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.08)
        }
    }
    TapHandler {
        enabled: row.enabled
        onTapped: row.toggled(!row.checked)
    }
}
