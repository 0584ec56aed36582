import QtQuick
import QtQuick.Layouts
import Ovalin

// The message being answered, above the composer: an accent bar, who wrote it and its first line,
// and a close button that drops the quote.
Item {
    id: root

    property var palette: OrloKit.paletteFor("system")
    property string lang: "en"
    property QtObject extras: null
    property Item glassBackdrop: null

    implicitHeight: row.implicitHeight + 14
    implicitWidth: 300

    OrloGlassModifier {
        anchors.fill: parent
        preset: "replyQuoteBanner"
        palette: root.palette
        backdrop: root.glassBackdrop
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        Rectangle {
            Layout.preferredWidth: 3
            Layout.preferredHeight: 28
            radius: 2
            color: root.palette.accentCyan
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "replyQuoteAuthor"
                Layout.fillWidth: true
                text: root.extras ? root.extras.quoteAuthor : ""
                font: OrloKit.font("system", 11, Font.DemiBold)
                color: root.palette.accentCyan
                textFormat: Text.PlainText
            }
            Text {
                objectName: "replyQuoteText"
                Layout.fillWidth: true
                text: root.extras ? root.extras.quoteText : ""
                font: OrloKit.font("system", 12)
                color: root.palette.textSecondary
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.minimumWidth: 4
            Layout.fillWidth: false
        }
        Text {
            objectName: "replyQuoteClose"
            text: OrloKit.symbol("xmark.circle.fill")
            font: OrloKit.font("symbol", 16 * 1.25)
            color: root.palette.textMuted
            textFormat: Text.PlainText
            OrloPressable {
                name: OrloKit.t("a11y_cancel_reply", root.lang)
                anchors.margins: -8
                onActivated: if (root.extras) root.extras.closeQuote()
            }
        }
    }
}
