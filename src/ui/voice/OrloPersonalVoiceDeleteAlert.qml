import QtQuick
import Ovalin

// The delete question of the personal-voice sheet, over the whole sheet: its title, the message about
// the voice (its name comes from the PC and is shown as plain text), "Cancel" and "Delete".
Rectangle {
    id: alert

    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    property string message: ""

    signal cancelTapped()
    signal deleteTapped()

    function tx(en, viText) { return alert.lang.trim().toLowerCase().startsWith("vi") ? viText : en }

    objectName: "pvDeleteConfirm"
    color: Qt.rgba(0, 0, 0, 0.35)

    // Nothing under the question can be touched while it shows.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 300)
        height: alertColumn.implicitHeight + 32
        radius: 14
        color: alert.palette.bgElevated
        Column {
            id: alertColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: alert.tx("Delete Personal Voice?", "Xóa giọng cá nhân?")
                color: alert.palette.textPrimary
                font: OrloKit.font("system", 16, Font.Bold)
            }
            Text {
                objectName: "pvDeleteMessage"
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: alert.message
                textFormat: Text.PlainText
                color: alert.palette.textSecondary
                font: OrloKit.font("system", 13)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: [
                        { name: "pvDeleteCancel", label: alert.tx("Cancel", "Hủy"), destructive: false },
                        { name: "pvDeleteConfirmButton", label: alert.tx("Delete", "Xóa vĩnh viễn"), destructive: true }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: modelData.name
                        width: buttonText.implicitWidth + 22
                        height: 30
                        radius: 9
                        color: modelData.destructive ? alert.palette.accentRed : alert.palette.bgCard
                        Text {
                            id: buttonText
                            anchors.centerIn: parent
                            text: parent.modelData.label
                            color: parent.modelData.destructive ? "white" : alert.palette.textPrimary
                            font: OrloKit.font("system", 13, Font.DemiBold)
                        }
                        OrloPressable {
                            name: parent.modelData.label
                            onActivated: parent.modelData.destructive ? alert.deleteTapped() : alert.cancelTapped()
                        }
                    }
                }
            }
        }
    }
}
