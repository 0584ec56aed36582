import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovalin

// The drawer's delete confirmation for one conversation. Made when a delete is first asked for.
Dialog {
    id: deleteDialog
    // The drawer whose conversation is deleted; it holds the target and deletes it.
    property var drawer: null
    objectName: "deleteDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(deleteDialog.drawer.width - 48, 320)
    modal: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    title: OrloDrawerRules.text("deleteTitle", deleteDialog.drawer.lang)
    font: OrloKit.font("system", 15)
    background: Rectangle {
        radius: 14
        color: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.bgElevated : "white"
        border.width: 1
        border.color: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.borderSubtle : "lightgray"
    }
    header: Text {
        text: deleteDialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        topPadding: 18
        leftPadding: 18
        rightPadding: 18
        font: OrloKit.font("system", 16, Font.DemiBold)
        color: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.textPrimary : "black"
    }
    onAccepted: deleteDialog.drawer.confirmDelete()
    onClosed: deleteDialog.drawer.deleteTargetConv = null
    palette.window: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.bgElevated : "white"
    palette.windowText: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.textPrimary : "black"
    palette.button: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.badgeBg : "lightgray"
    palette.buttonText: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.textPrimary : "black"

    // The message's height reaches the dialog through a column, which lays out after the resize:
    // as the content item itself, a width change would re-wrap it while the dialog is still taking
    // its new height from the header, and the dialog's height would depend on itself.
    contentItem: Column {
        Text {
            objectName: "deleteMessage"
            width: parent.width
            text: OrloDrawerRules.deleteMessage(deleteDialog.drawer.deleteTargetConv ? deleteDialog.drawer.deleteTargetConv.title : "",
                                                deleteDialog.drawer.lang)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: OrloKit.font("system", 13.5)
            color: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.textSecondary : "gray"
        }
    }
    footer: DialogButtonBox {
        buttonLayout: DialogButtonBox.MacLayout
        background: null
        Button {
            objectName: "deleteCancel"
            text: OrloDrawerRules.text("cancel", deleteDialog.drawer.lang)
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "deleteConfirm"
            text: OrloDrawerRules.text("delete", deleteDialog.drawer.lang)
            palette.buttonText: deleteDialog.drawer.palette ? deleteDialog.drawer.palette.accentRed : "red"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
