import QtQuick
import Ovalin

// Read-only message text that can be selected without getting in the way of the feed: a drag scrolls
// the list or swipes the row as usual; a long press selects the word under the finger and lets a drag
// extend the selection, which Ctrl+C copies. Tapping elsewhere ends it. Plain text only, never markup.
TextEdit {
    id: edit

    property bool selecting: false

    readOnly: true
    selectByMouse: edit.selecting
    persistentSelection: false
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    renderType: Text.NativeRendering

    // Ends a selection and gives up the focus, as a tap elsewhere does.
    function endSelection() {
        if (edit.activeFocus)
            edit.focus = false
        edit.selecting = false
        edit.deselect()
    }

    onActiveFocusChanged: {
        if (!activeFocus) {
            edit.selecting = false
            edit.deselect()
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onLongPressed: {
            edit.forceActiveFocus()
            edit.cursorPosition = edit.positionAt(point.position.x, point.position.y)
            edit.selectWord()
            edit.selecting = true
        }
    }
}
