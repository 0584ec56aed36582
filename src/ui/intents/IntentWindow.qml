import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The small window of the ask and wake actions run from the desktop entry: the question (when none was
// given), then the answer. State and texts come from the action's controller ("intent").
Window {
    id: root

    required property QtObject intent

    objectName: "intentWindow"
    width: 420
    height: Math.max(220, column.implicitHeight + 40)
    minimumWidth: 320
    minimumHeight: 200
    visible: true
    title: intent.title
    color: "#0E1116"

    function send() {
        if (root.intent.asking)
            root.intent.submit(field.text)
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.close()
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
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: "#F2F5F9"
        }

        TextField {
            id: field
            objectName: "intentField"
            Layout.fillWidth: true
            visible: root.intent.question.length > 0 && !root.intent.answered
            enabled: root.intent.asking
            placeholderText: root.intent.fieldLabel
            Accessible.name: root.intent.fieldLabel
            focus: true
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
                color: "#9AA4B2"
            }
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
            font.pixelSize: root.intent.answered ? 16 : 14
            color: root.intent.answered && root.intent.succeeded ? "#E6EAF0"
                   : root.intent.answered ? "#F3A6A6" : "#9AA4B2"
        }

        Item {
            Layout.fillHeight: true
            visible: !root.intent.answered
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "intentCancel"
                visible: !root.intent.answered
                text: root.intent.cancelText
                onClicked: root.close()
            }
            Button {
                objectName: "intentSend"
                visible: root.intent.question.length > 0 && !root.intent.answered
                enabled: root.intent.asking && field.text.trim().length > 0
                text: root.intent.sendText
                highlighted: true
                onClicked: root.send()
            }
            Button {
                objectName: "intentClose"
                visible: root.intent.answered
                text: root.intent.closeText
                highlighted: true
                onClicked: root.close()
            }
        }
    }
}
