import QtQuick
import Ovalin

// The recording screen's sentence block: the one-time code as tiles (consent sentence only), then the
// sentence card with its label row, the sentence as the PC wrote it (plain text) and a reading hint.
// The sentence card has a red outline while a take records; the tiles go grey while the set is
// blocked.
Column {
    id: block

    property OrloPersonalVoiceSheetController controller
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property var ctl: block.controller
    readonly property bool vi: block.lang.trim().toLowerCase().startsWith("vi")
    readonly property bool consent: block.ctl.recordIsConsentStep
    readonly property bool recording: block.ctl.recorder.isRecording

    function tx(en, viText) { return block.vi ? viText : en }
    function fade(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 14

    Rectangle {
        id: codeCard
        objectName: "pvCodeCard"
        visible: block.consent && block.ctl.recordCodeTiles.length > 0
        width: parent.width
        height: codeColumn.implicitHeight + 28
        radius: 15
        color: block.palette.bgCard
        border.color: block.palette.borderSubtle
        border.width: 1
        Column {
            id: codeColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: block.tx("4-DIGIT VERIFICATION CODE · STEP 1 (SPEAK EACH DIGIT)", "MÃ XÁC THỰC 4 SỐ · CÂU 1 (ĐỌC RÕ TỪNG CHỮ SỐ)")
                color: block.palette.textMuted
                font: OrloKit.font("system", 10.5, Font.Bold)
            }
            Row {
                id: tiles
                readonly property int count: Math.max(1, block.ctl.recordCodeTiles.length)
                // Tiles of 54 points, narrower only when a long code would not fit.
                readonly property real tileWidth: Math.min(54, (codeColumn.width - spacing * (count - 1)) / count)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Repeater {
                    model: block.ctl.recordCodeTiles
                    delegate: Rectangle {
                        required property string modelData
                        objectName: "pvCodeTile"
                        width: tiles.tileWidth
                        height: 58
                        radius: 14
                        color: block.palette.bgPrimary
                        border.width: 1.5
                        border.color: block.ctl.isRecordBlocked ? block.palette.borderSubtle : block.fade(block.palette.accentBlue, 0.45)
                        OrloPersonalVoiceSoftShadow {
                            shadowColor: block.palette.accentBlue
                            shadowOpacity: 0.12
                            blur: 6
                            offsetY: 2
                            cornerRadius: 14
                        }
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            color: block.ctl.isRecordBlocked ? block.palette.textMuted : block.palette.accentBlue
                            font: OrloKit.font("DejaVu Sans Mono", 28, Font.Black)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "pvSentenceCard"
        width: parent.width
        height: sentenceColumn.implicitHeight + 30
        radius: 15
        color: block.palette.bgCard
        border.color: block.recording ? block.fade(block.palette.accentRed, 0.6) : block.palette.borderSubtle
        border.width: block.recording ? 1.6 : 1
        Column {
            id: sentenceColumn
            x: 15
            y: 15
            width: parent.width - 30
            spacing: 10
            Row {
                readonly property color ink: block.consent ? block.palette.accentBlue : block.palette.accentGreen
                width: parent.width
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol(block.consent ? "lock.shield.fill" : "text.quote")
                    font: OrloKit.font("symbol", 12, Font.Bold)
                    color: parent.ink
                }
                Text {
                    objectName: "pvSentenceLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    elide: Text.ElideRight
                    text: block.ctl.recordSentenceLabel
                    textFormat: Text.PlainText
                    color: parent.ink
                    font: OrloKit.font("system", 11, Font.Bold)
                }
            }
            Text {
                id: sentence
                objectName: "pvSentence"
                width: parent.width
                wrapMode: Text.Wrap
                text: block.ctl.recordSentence
                textFormat: Text.PlainText
                color: block.palette.textPrimary
                font: block.consent ? OrloKit.font("system", 16, Font.Bold) : OrloKit.font("system", 17.5, Font.DemiBold)
                lineHeightMode: Text.FixedHeight
                lineHeight: sentenceMetrics.height + 5
                FontMetrics {
                    id: sentenceMetrics
                    font: sentence.font
                }
            }
            Text {
                width: parent.width
                topPadding: 2
                wrapMode: Text.Wrap
                text: block.consent
                      ? block.tx("Read the consent line including all 4 digits clearly in ~3–7 seconds.", "Đọc rõ câu xác nhận kèm 4 chữ số trên trong khoảng 3–7 giây.")
                      : block.tx("Speak naturally and clearly as in normal conversation (min 2.2s, auto-stops at 7.9s).", "Giữ nhịp nói tự nhiên, rõ chữ như đang trò chuyện (tối thiểu 2.2s, tự dừng ở 7.9s).")
                color: block.palette.textMuted
                font: OrloKit.font("system", 11.5)
            }
        }
    }
}
