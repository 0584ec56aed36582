import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The feedback form: topic, optional contact, message, and the send through the store. It closes
// only after a send that worked; a failed one keeps everything typed. The state and the actions live
// in OrloFeedbackSheetController.
Rectangle {
    id: root

    property QtObject store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"

    signal closeRequested()

    readonly property alias controller: ctl

    objectName: "feedbackSheet"
    implicitWidth: 390
    implicitHeight: 760
    color: root.palette.bgPrimary

    OrloFeedbackSheetController {
        id: ctl
        store: root.store
        lang: root.lang
        onDismissRequested: root.closeRequested()
    }

    OrloSheetTitleBar {
        id: bar
        width: parent.width
        palette: root.palette
        title: OrloKit.t("Send Feedback", root.lang)
        closeName: "feedbackClose"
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
                width: parent.width
                wrapMode: Text.Wrap
                text: OrloKit.t("Your feedback helps shape upcoming releases of Ovalin.", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 12.5)
                color: root.palette.textSecondary
            }

            Text {
                text: OrloKit.t("Topic", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11.5, Font.DemiBold)
                color: root.palette.textMuted
            }
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [[0, 1], [2, 3]]
                    delegate: Row {
                        required property var modelData
                        width: column.width
                        spacing: 8
                        Repeater {
                            model: parent.modelData
                            delegate: Rectangle {
                                id: chip
                                required property var modelData
                                readonly property var topic: ctl.topics[modelData]
                                readonly property bool selected: ctl.selectedTopic === chip.topic.id
                                objectName: "topicChip_" + chip.topic.id
                                width: (column.width - 8) / 2
                                height: chipLabel.implicitHeight + 18
                                radius: 10
                                antialiasing: true
                                color: chip.selected ? root.palette.accentBlue : root.palette.bgCard
                                border.width: 1
                                border.color: chip.selected ? "transparent" : root.palette.borderSubtle
                                Text {
                                    id: chipLabel
                                    readonly property int weight: chip.selected ? Font.Bold : Font.Medium
                                    // Long labels shrink down to 85 % before they are cut.
                                    readonly property real fit: OrloKit.fitScale(text, OrloKit.font("system", 12, weight),
                                                                                 chip.width - 16, 0.85)
                                    anchors.centerIn: parent
                                    width: chip.width - 16
                                    horizontalAlignment: Text.AlignHCenter
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    text: chip.topic.label
                                    textFormat: Text.PlainText
                                    font: OrloKit.font("system", 12 * fit, weight)
                                    color: chip.selected ? "white" : root.palette.textSecondary
                                }
                                OrloPressable {
                                    name: chip.topic.label
                                    role: Accessible.RadioButton
                                    checkable: true
                                    checked: chip.selected
                                    onActivated: {
                                        OrloKit.lightImpact()
                                        ctl.selectedTopic = chip.topic.id
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                text: OrloKit.t("Contact (optional)", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11.5, Font.DemiBold)
                color: root.palette.textMuted
            }
            Rectangle {
                width: parent.width
                height: contactField.implicitHeight + 20
                radius: 11
                antialiasing: true
                color: root.palette.bgCard
                border.width: 1
                border.color: root.palette.borderSubtle
                TextField {
                    id: contactField
                    objectName: "feedbackContact"
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    padding: 0
                    background: null
                    placeholderText: OrloKit.t("Email / Telegram / Zalo", root.lang)
                    Accessible.name: OrloKit.t("Contact (optional)", root.lang)
                    placeholderTextColor: root.palette.textMuted
                    font: OrloKit.font("system", 13.5)
                    color: root.palette.textPrimary
                    text: ctl.contactText
                    onTextEdited: ctl.contactText = text
                }
            }

            Text {
                text: OrloKit.t("Message", root.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11.5, Font.DemiBold)
                color: root.palette.textMuted
            }
            Rectangle {
                width: parent.width
                height: 130
                radius: 12
                antialiasing: true
                color: root.palette.bgCard
                border.width: 1
                border.color: root.palette.borderSubtle
                OrloTextAreaView {
                    id: messageArea
                    objectName: "feedbackMessage"
                    anchors.fill: parent
                    placeholder: OrloKit.t("Describe your idea or issue...", root.lang)
                    label: OrloKit.t("Message", root.lang)
                    textColor: root.palette.textPrimary
                    placeholderColor: root.palette.textMuted
                    text: ctl.messageText
                    onTextChanged: if (ctl.messageText !== text) ctl.messageText = text
                }
            }

            Row {
                width: parent.width
                spacing: 10
                Rectangle {
                    objectName: "feedbackCancel"
                    width: (parent.width - 10) / 2
                    height: cancelLabel.implicitHeight + 24
                    radius: 11
                    antialiasing: true
                    color: root.palette.bgCard
                    border.width: 1
                    border.color: root.palette.borderSubtle
                    Text {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: OrloKit.t("Cancel", root.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 13.5, Font.DemiBold)
                        color: root.palette.textSecondary
                    }
                    OrloPressable {
                        name: cancelLabel.text
                        onActivated: {
                            OrloKit.lightImpact()
                            root.closeRequested()
                        }
                    }
                }
                Rectangle {
                    objectName: "feedbackSend"
                    width: (parent.width - 10) / 2
                    height: sendLabel.implicitHeight + 24
                    radius: 11
                    antialiasing: true
                    color: root.palette.accentBlue
                    opacity: ctl.isSending ? 0.85 : 1
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        BusyIndicator {
                            visible: ctl.isSending
                            running: ctl.isSending
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                        }
                        Text {
                            id: sendLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.isSending ? OrloKit.t("Sending...", root.lang) : OrloKit.t("Send Feedback", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 13.5, Font.Bold)
                            color: "white"
                        }
                    }
                    OrloPressable {
                        name: sendLabel.text
                        enabled: !ctl.isSending
                        onActivated: ctl.submitFeedback()
                    }
                }
            }

            Item {
                objectName: "feedbackSupportLink"
                width: parent.width
                height: supportRow.implicitHeight + 4
                Row {
                    id: supportRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol("envelope")
                        font: OrloKit.font("symbol", 12)
                        color: root.palette.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: ctl.supportAddress
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 12, Font.Medium)
                        color: root.palette.textMuted
                    }
                }
                OrloPressable {
                    name: ctl.supportAddress
                    role: Accessible.Link
                    onActivated: ctl.openSupportLink()
                }
            }
        }
    }
}
