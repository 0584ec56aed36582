import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovalin

// The content of the ask and wake actions' small window: the question (when none was given), the request
// on its way, then the answer. State and texts come from the action's controller ("intent").
Item {
    id: root

    required property QtObject intent
    property var palette: OrloKit.paletteFor(intent ? intent.theme : "system")
    // Set by a host that shows the texts in another language than the program's.
    property string lang: ""

    // Tells the host to close the window.
    signal closeRequested()

    objectName: "intentPanel"
    implicitWidth: 420
    implicitHeight: Math.max(220, column.implicitHeight + 40)

    Binding {
        target: root.intent
        property: "lang"
        value: root.lang
        when: root.intent !== null && root.lang.length > 0
    }

    component PanelButton: Button {
        id: button
        implicitHeight: 40
        leftPadding: 18
        rightPadding: 18
        font.family: OrloKit.systemFamily
        font.pixelSize: 15
        contentItem: Text {
            text: button.text
            font: button.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.highlighted ? root.palette.primaryCtaText : root.palette.textPrimary
            opacity: button.enabled ? 1 : 0.45
        }
        background: Rectangle {
            radius: 12
            color: button.highlighted ? root.palette.primaryCtaBg : root.palette.bgCard
            border.width: button.highlighted ? 0 : 1
            border.color: root.palette.borderSubtle
            opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.5
        }
    }

    function send() {
        if (root.intent.asking)
            root.intent.submit(field.text)
    }

    Rectangle {
        anchors.fill: parent
        color: root.palette.bgPrimary
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            objectName: "intentQuestion"
            Layout.fillWidth: true
            visible: root.intent.question.length > 0 && !root.intent.answered
            text: root.intent.question
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: OrloKit.systemFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: root.palette.textPrimary
        }

        TextField {
            id: field
            objectName: "intentField"
            Layout.fillWidth: true
            visible: root.intent.question.length > 0 && !root.intent.answered
            enabled: root.intent.asking
            placeholderText: root.intent.fieldLabel
            placeholderTextColor: root.palette.textMuted
            Accessible.name: root.intent.fieldLabel
            font.family: OrloKit.systemFamily
            font.pixelSize: 15
            color: root.palette.textPrimary
            focus: true
            background: Rectangle {
                radius: 10
                color: root.palette.bgCard
                border.width: 1
                border.color: field.activeFocus ? root.palette.accentBlue : root.palette.borderSubtle
            }
            onAccepted: root.send()
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.intent.sending
            spacing: 10
            BusyIndicator {
                running: root.intent.sending
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            Label {
                Layout.fillWidth: true
                text: root.intent.busyText
                textFormat: Text.PlainText
                font.family: OrloKit.systemFamily
                color: root.palette.textSecondary
            }
        }

        Label {
            objectName: "intentAsked"
            Layout.fillWidth: true
            visible: root.intent.answered && root.intent.asked.length > 0
            text: root.intent.asked
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.family: OrloKit.systemFamily
            font.pixelSize: 14
            color: root.palette.textMuted
        }

        // The answer, or the hint after a blank question; selectable so it can be copied.
        TextEdit {
            objectName: "intentAnswer"
            Layout.fillWidth: true
            Layout.fillHeight: root.intent.answered
            visible: root.intent.answer.length > 0 && !root.intent.sending
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: root.intent.answer
            font.family: OrloKit.systemFamily
            font.pixelSize: root.intent.answered ? 16 : 14
            color: !root.intent.answered ? root.palette.textMuted
                   : root.intent.succeeded ? root.palette.textPrimary : root.palette.accentRed
        }

        Item {
            Layout.fillHeight: true
            visible: !root.intent.answered
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "intentCancel"
                visible: !root.intent.answered
                text: root.intent.cancelText
                onClicked: root.closeRequested()
            }
            PanelButton {
                objectName: "intentSend"
                visible: root.intent.question.length > 0 && !root.intent.answered
                enabled: root.intent.asking && field.text.trim().length > 0
                text: root.intent.sendText
                highlighted: true
                onClicked: root.send()
            }
            PanelButton {
                objectName: "intentClose"
                visible: root.intent.answered
                text: root.intent.closeText
                highlighted: true
                onClicked: root.closeRequested()
            }
        }
    }
}
