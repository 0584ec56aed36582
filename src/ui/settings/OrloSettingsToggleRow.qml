import QtQuick
import Ovalin

// A switch with its title and an optional subtitle. The row shows `checked` and reports a flip through
// toggled(on); the caller stores the value, which comes back into `checked`. As with the system's
// switch, the switch itself takes the tap, not the title.
Item {
    id: row

    property string title: ""
    property string subtitle: ""
    property bool checked: false
    // objectName of the switch, for tests and automation.
    property string switchName: ""
    property var palette: OrloKit.paletteFor("light")

    signal toggled(bool on)

    implicitWidth: 320
    implicitHeight: Math.max(labels.implicitHeight, track.height) + 6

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
            wrapMode: Text.Wrap
            font: OrloKit.font("system", 13, Font.Medium)
            color: row.palette.textPrimary
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: OrloKit.font("system", 11)
            color: row.palette.textMuted
        }
    }
    // The system switch: 51 by 31, accentBlue when on, the system's grey track when off.
    Rectangle {
        id: track
        objectName: row.switchName
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 51
        height: 31
        radius: height / 2
        antialiasing: true
        color: row.checked ? row.palette.accentBlue : (row.palette.isDark ? "#39393D" : "#E9E9EA")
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
        OrloPressable {
            anchors.margins: -6
            name: row.title
            description: row.subtitle
            role: Accessible.CheckBox
            checkable: true
            checked: row.checked
            onActivated: row.toggled(!row.checked)
        }
    }
}
