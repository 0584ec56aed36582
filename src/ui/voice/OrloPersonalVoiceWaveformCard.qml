import QtQuick
import Ovalin

// The recording screen's waveform card: one capsule bar per level of the recorder (red to amber while
// a take records, grey at rest), centred on the row's middle line, and the status line with its dot.
Rectangle {
    id: card

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    readonly property var ctl: card.controller
    readonly property bool recording: card.ctl.recorder.isRecording

    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    objectName: "pvWaveformCard"
    implicitWidth: 358
    height: column.implicitHeight + 28
    radius: 14
    color: card.palette.bgCard
    border.color: card.palette.borderSubtle
    border.width: 1

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10
        Item {
            width: parent.width
            height: 46
            Row {
                objectName: "pvWaveform"
                anchors.centerIn: parent
                height: parent.height
                spacing: 4
                Repeater {
                    // By count, so that each bar stays and its height change animates.
                    model: card.ctl.recordBarHeights.length
                    delegate: Rectangle {
                        required property int index
                        objectName: "pvBar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 5
                        height: card.ctl.recordBarHeights[index] || 6
                        radius: 2.5
                        gradient: Gradient {
                            GradientStop { position: 0; color: card.recording ? card.palette.accentAmber : card.fade(card.palette.textMuted, 0.22) }
                            GradientStop { position: 1; color: card.recording ? card.palette.accentRed : card.fade(card.palette.textMuted, 0.32) }
                        }
                        Behavior on height { NumberAnimation { duration: 80; easing.type: Easing.OutQuad } }
                    }
                }
            }
        }
        Row {
            width: parent.width
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: card.recording ? card.palette.accentRed : card.fade(card.palette.textMuted, 0.4)
            }
            Text {
                objectName: "pvStatusLine"
                readonly property string status: card.ctl.recordStatus
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 14
                elide: Text.ElideRight
                text: card.ctl.recordStatusText
                color: status === "pastMinimum" ? card.palette.accentGreen
                       : status === "recording" ? card.palette.textPrimary : card.palette.textMuted
                font: OrloKit.font("system", 12, status === "ready" ? Font.Medium : Font.DemiBold)
            }
        }
    }
}
