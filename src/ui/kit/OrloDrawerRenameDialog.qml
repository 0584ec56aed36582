import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovalin

// The drawer's rename dialog: the title in a field, Save (while the draft can be saved) or Cancel. Made
// when a rename is first asked for.
Dialog {
    id: renameDialog
    // The drawer whose conversation is renamed; it keeps the draft and commits it.
    property var drawer: null
    objectName: "renameDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(renameDialog.drawer.width - 32, 360)
    modal: true
    // Escape or a press outside is the system dismissal.
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    title: OrloDrawerRules.text("renameTitle", renameDialog.drawer.lang)
    font: OrloKit.font("system", 15)
    background: Rectangle {
        radius: 14
        color: renameDialog.drawer.palette ? renameDialog.drawer.palette.bgElevated : "white"
        border.width: 1
        border.color: renameDialog.drawer.palette ? renameDialog.drawer.palette.borderSubtle : "lightgray"
    }
    header: Text {
        text: renameDialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        topPadding: 18
        leftPadding: 18
        rightPadding: 18
        font: OrloKit.font("system", 16, Font.DemiBold)
        color: renameDialog.drawer.palette ? renameDialog.drawer.palette.textPrimary : "black"
    }
    // Save (the accept button) commits; Cancel, Escape and a press outside only close.
    onAccepted: renameDialog.drawer.commitRename()
    onClosed: renameDialog.drawer.renameTargetConv = null
    palette.window: renameDialog.drawer.palette ? renameDialog.drawer.palette.bgElevated : "white"
    palette.windowText: renameDialog.drawer.palette ? renameDialog.drawer.palette.textPrimary : "black"
    palette.base: renameDialog.drawer.palette ? renameDialog.drawer.palette.bgCard : "white"
    palette.text: renameDialog.drawer.palette ? renameDialog.drawer.palette.textPrimary : "black"
    palette.button: renameDialog.drawer.palette ? renameDialog.drawer.palette.badgeBg : "lightgray"
    palette.buttonText: renameDialog.drawer.palette ? renameDialog.drawer.palette.textPrimary : "black"

    contentItem: Column {
        spacing: 14
        padding: 4
        Text {
            width: parent.width - 8
            text: OrloDrawerRules.text("renamePrompt", renameDialog.drawer.lang)
            wrapMode: Text.Wrap
            font: OrloKit.font("system", 13.5)
            color: renameDialog.drawer.palette ? renameDialog.drawer.palette.textSecondary : "gray"
        }
        TextField {
            id: renameField
            objectName: "renameField"
            width: parent.width - 8
            placeholderText: OrloDrawerRules.text("renamePlaceholder", renameDialog.drawer.lang)
            font: OrloKit.font("system", 15)
            onTextEdited: renameDialog.drawer.renameDraft = text
            onAccepted: renameDialog.drawer.commitRename()
        }
    }
    footer: DialogButtonBox {
        // Cancel at the leading side, the confirmation at the trailing side.
        buttonLayout: DialogButtonBox.MacLayout
        background: null
        Button {
            objectName: "renameCancel"
            text: OrloDrawerRules.text("cancel", renameDialog.drawer.lang)
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "renameSave"
            text: OrloDrawerRules.text("save", renameDialog.drawer.lang)
            enabled: OrloDrawerRules.canSaveRename(renameDialog.drawer.renameDraft)
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    // Opens with the field holding the current title.
    function openWith(text) {
        renameField.text = text
        open()
    }
}
