import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// One legal text (terms, privacy or licences) as plain text from the translation table: an intro and
// three section cards. Nothing here opens a web page.
Rectangle {
    id: root

    property string mode: "terms"
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"

    signal closeRequested()

    readonly property alias controller: ctl

    objectName: "legalSheet"
    implicitWidth: 390
    implicitHeight: 760
    color: root.palette.bgPrimary

    OrloLegalSheetController {
        id: ctl
        mode: root.mode
        lang: root.lang
    }

    OrloSheetTitleBar {
        id: bar
        width: parent.width
        palette: root.palette
        title: ctl.title
        closeName: "legalClose"
        onCloseTapped: root.closeRequested()
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 14

            Text {
                objectName: "legalIntro"
                width: parent.width
                wrapMode: Text.Wrap
                text: ctl.intro
                textFormat: Text.PlainText
                font: OrloKit.font("system", 13)
                color: root.palette.textSecondary
            }

            Repeater {
                model: ctl.sections
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "legalSection_" + (index + 1)
                    width: column.width
                    height: texts.implicitHeight + 28
                    radius: 14
                    antialiasing: true
                    color: root.palette.bgCard
                    border.width: 1
                    border.color: root.palette.borderSubtle
                    Column {
                        id: texts
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 6
                        Text {
                            objectName: "legalGroup_" + (card.index + 1)
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: card.modelData.groupTitle
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 10.5, Font.Bold)
                            color: root.palette.accentBlue
                        }
                        Text {
                            objectName: "legalTitle_" + (card.index + 1)
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: card.modelData.title
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14, Font.Bold)
                            color: root.palette.textPrimary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: card.modelData.detail
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 12.5)
                            color: root.palette.textSecondary
                        }
                        Text {
                            width: parent.width
                            topPadding: 2
                            wrapMode: Text.Wrap
                            text: card.modelData.subtitle
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 11.5, Font.Medium)
                            color: root.palette.textMuted
                        }
                    }
                }
            }
        }
    }
}
