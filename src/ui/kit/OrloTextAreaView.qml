import QtQuick
import Ovalin

// A plain text area, sized by its owner, with a wrapping placeholder. Return inserts a line break.
Item {
    id: root

    property string text
    property string placeholder
    // What a screen reader calls the field: what it is for (the placeholder unless given).
    property string label: root.placeholder
    property color textColor: "black"
    property color placeholderColor: "gray"

    readonly property alias editor: edit

    implicitWidth: 240
    implicitHeight: 120

    onTextChanged: if (edit.text !== root.text) edit.text = root.text

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: Math.max(edit.implicitHeight, height)

        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height + edit.bottomPadding)
                contentY = r.y + r.height + edit.bottomPadding - height
        }

        TextEdit {
            id: edit
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.multiLine: true
            // Tab goes on to the next control rather than into the text.
            Keys.onTabPressed: event => {
                const next = edit.nextItemInFocusChain(true)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onBacktabPressed: event => {
                const previous = edit.nextItemInFocusChain(false)
                if (previous)
                    previous.forceActiveFocus(Qt.BacktabFocusReason)
            }
            Accessible.description: root.placeholder
            objectName: "textAreaEdit"
            width: flick.width
            height: Math.max(implicitHeight, flick.height)
            padding: 10
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: OrloKit.font("system", 14)
            color: root.textColor
            selectByMouse: true
            Component.onCompleted: text = root.text
            onTextChanged: if (root.text !== text) root.text = text
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }

        Text {
            objectName: "textAreaPlaceholder"
            x: 15
            y: 10
            width: Math.max(0, flick.width - 30)
            text: root.placeholder
            color: root.placeholderColor
            font: edit.font
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            visible: OrloComposerTextRules.placeholderVisible(root.text)
        }
    }
}
