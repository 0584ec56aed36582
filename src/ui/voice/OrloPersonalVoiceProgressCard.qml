import QtQuick
import Ovalin

// The recording screen's progress card: "Sentence i/n" with its chip, the reading advice and one
// capsule per sentence, green when accepted, red while the current one records, blue for the current
// one, grey for the rest.
Rectangle {
    id: card

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property var ctl: card.controller

    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function capsuleColor(state) {
        if (state === "done") return card.palette.accentGreen
        if (state === "recording") return card.palette.accentRed
        if (state === "current") return card.palette.accentBlue
        return card.palette.borderSubtle
    }

    objectName: "pvProgressCard"
    implicitWidth: 358
    height: column.implicitHeight + 28
    radius: 15
    color: card.palette.bgCard
    border.color: card.palette.borderSubtle
    border.width: 1

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, chip.height)
            Text {
                id: title
                objectName: "pvProgressTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: card.ctl.recordProgressTitle
                color: card.palette.textPrimary
                font: OrloKit.font("rounded", 16, Font.Black)
            }
            Rectangle {
                id: chip
                objectName: "pvProgressChip"
                readonly property color ink: card.ctl.recordChipDone ? card.palette.accentGreen : card.palette.accentIndigo
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: chipText.implicitWidth + 18
                height: chipText.implicitHeight + 7
                radius: height / 2
                color: card.fade(chip.ink, 0.15)
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: card.ctl.recordChipText
                    color: chip.ink
                    font: OrloKit.font("DejaVu Sans Mono", 11, Font.Bold)
                }
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.lang.trim().toLowerCase().startsWith("vi") ? "Đọc tự nhiên 5 câu ngắn để màu giọng rõ và tự nhiên nhất"
                                                                : "Read 5 short sentences naturally for the clearest voice tone"
            color: card.palette.textMuted
            font: OrloKit.font("system", 11.5, Font.Medium)
        }
        Row {
            id: capsules
            objectName: "pvProgressCapsules"
            readonly property int count: Math.max(1, card.ctl.recordCapsules.length)
            topPadding: 2
            width: parent.width
            spacing: 6
            Repeater {
                // By count, so that a capsule stays and its colour change animates.
                model: card.ctl.recordCapsules.length
                delegate: Rectangle {
                    required property int index
                    readonly property string state_: card.ctl.recordCapsules[index] || "pending"
                    objectName: "pvCapsule"
                    width: (capsules.width - capsules.spacing * (capsules.count - 1)) / capsules.count
                    height: 7
                    radius: 3.5
                    color: card.capsuleColor(state_)
                    Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                }
            }
        }
    }
}
