import QtQuick
import Ovalin

// A one-line text field of the settings cards on bgElevated, with a placeholder while empty. A secret
// field is masked unless `revealed`, and asks the input method not to learn, predict or keep it.
Rectangle {
    id: field

    property alias text: input.text
    property string placeholder: ""
    // What a screen reader calls the field: what it is for (the placeholder unless given).
    property string label: field.placeholder
    property bool secret: false
    // What a screen reader calls a secret field (read through a stand-in that gives only its mask).
    property string secretName: placeholder
    property bool revealed: false
    property bool emailKeyboard: false
    property real fontSize: 12.5
    property color textColor: field.palette.textPrimary
    property var palette: OrloKit.paletteFor("light")
    readonly property alias input: input

    signal edited(string text)

    implicitWidth: 300
    implicitHeight: input.implicitHeight + 14
    radius: 8
    antialiasing: true
    color: field.palette.bgElevated

    TextInput {
        id: input
        objectName: field.objectName.length > 0 ? field.objectName + "_input" : ""
        x: 10
        width: parent.width - 20
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        font: OrloKit.font("system", field.fontSize)
        color: field.textColor
        selectionColor: field.palette.accentBlue
        echoMode: field.secret && !field.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.secret
                          ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                             | (field.revealed ? 0 : Qt.ImhHiddenText))
                          : field.emailKeyboard
                            ? (Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText)
                            : Qt.ImhNone
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.label
        Accessible.description: field.placeholder
        onTextEdited: field.edited(input.text)
    }
    // Qt would give a masked field's text in clear: a secret field is read through a stand-in that
    // gives only its mask (and keeps the field itself out of the tree).
    Loader {
        active: field.secret
        anchors.fill: input
        sourceComponent: OrloMaskedTextAccessible {
            objectName: field.objectName.length > 0 ? field.objectName + "_accessible" : ""
            input: field.input
            Accessible.name: field.secretName
        }
    }
    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        text: field.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: input.font
        color: field.palette.textMuted
    }
    TapHandler {
        onTapped: input.forceActiveFocus()
    }
}
