import QtQuick
import Ovalin

// The composer's typing field: grows with its text between 34 and 104 and tells its owner the
// height through dynamicHeight, scrolls only above that, and turns Return into commit() instead
// of a line break (pasted line breaks stay). The owner binds text and dynamicHeight both ways.
Item {
    id: root

    property string text
    property real dynamicHeight: OrloComposerTextRules.minHeight
    property string placeholder
    property string lang: "en"
    property color textColor: "black"
    property color placeholderColor: "gray"
    property bool autoCorrect: true
    signal commit()

    readonly property alias editor: edit
    readonly property bool editorFocused: edit.activeFocus
    readonly property bool scrolling: flick.interactive

    implicitWidth: OrloComposerTextRules.measureWidth(0)
    implicitHeight: dynamicHeight

    // The height this text needs: the editor's content plus its insets.
    function fittedHeight() {
        return edit.contentHeight + edit.topPadding + edit.bottomPadding
    }
    function remeasure() {
        const fitted = fittedHeight()
        const wantScroll = OrloComposerTextRules.scrollEnabled(fitted)
        if (flick.interactive !== wantScroll)
            flick.interactive = wantScroll
        const clamped = OrloComposerTextRules.clampedHeight(fitted)
        if (OrloComposerTextRules.heightWriteNeeded(root.dynamicHeight, clamped))
            root.dynamicHeight = clamped
    }

    // A text set by the owner (cleared after a send) replaces the editor's; an equal one leaves the
    // caret and selection alone.
    onTextChanged: if (edit.text !== root.text) edit.text = root.text

    property bool _lastAutoCorrect: autoCorrect
    onAutoCorrectChanged: {
        if (OrloComposerTextRules.keyboardReloadNeeded(_lastAutoCorrect, autoCorrect, edit.activeFocus))
            Qt.inputMethod.update(Qt.ImHints)
        _lastAutoCorrect = autoCorrect
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: edit.implicitHeight

        // Keeps the caret in view while the field scrolls.
        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height + edit.bottomPadding)
                contentY = r.y + r.height + edit.bottomPadding - height
        }

        TextEdit {
            id: edit
            objectName: "composerTextEdit"
            width: flick.width
            topPadding: 7
            bottomPadding: 7
            leftPadding: 2
            rightPadding: 2
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: OrloKit.font("system", 15)
            color: root.textColor
            selectByMouse: true
            persistentSelection: false
            inputMethodHints: OrloComposerTextRules.inputMethodHints(root.autoCorrect)
            EnterKey.type: OrloComposerTextRules.enterKeyType
            Component.onCompleted: text = root.text
            // Named by what it is for, not by the hint it shows while empty; its text is read through
            // the text interface.
            Accessible.role: Accessible.EditableText
            Accessible.name: OrloKit.t("Message", root.lang)
            Accessible.description: root.placeholder
            activeFocusOnTab: true
            // Tab goes on to the next control rather than into the message.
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

            Keys.onPressed: (event) => {
                if (OrloComposerTextRules.commitsOnKey(event.key, edit.preeditText.length > 0)) {
                    event.accepted = true
                    root.commit()
                }
            }
            onTextChanged: {
                if (root.text !== text)
                    root.text = text
                root.remeasure()
            }
            onContentHeightChanged: root.remeasure()
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }

        Text {
            objectName: "composerPlaceholder"
            // The field's description already says it.
            Accessible.ignored: true
            x: 2
            y: 7
            width: Math.max(0, flick.width - 4)
            text: root.placeholder
            color: root.placeholderColor
            font: edit.font
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            visible: OrloComposerTextRules.placeholderVisible(root.text)
        }
    }

    // A tap anywhere in the field (below a short text too) puts the caret in it.
    TapHandler {
        enabled: !edit.activeFocus
        onTapped: edit.forceActiveFocus()
    }
}
