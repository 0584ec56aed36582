import QtQuick
import Ovalin

// The desktop's stand-in for the system share sheet: open the downloaded file with the program this
// computer uses for it (a copy in Downloads), or save a copy where the user chooses. The copy runs
// while the window goes on; the row shows how far it is, with a Cancel. The controller closes the
// sheet once it is done.
Item {
    id: root

    property url url
    property var palette
    property string lang: "en"
    property ContentViewController controller: null
    readonly property bool copying: root.controller ? root.controller.fileCopyActive : false

    readonly property string fileName: OrloChatLogic.sharedFileName(root.url)

    objectName: "activityShareSheet"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    component Choice: Rectangle {
        id: choice
        property string icon
        property string title
        property string detail
        signal chosen()
        width: column.width
        height: choiceRow.implicitHeight + 24
        radius: 14
        color: root.palette ? root.palette.bgCard : "white"
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"
        Row {
            id: choiceRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                id: choiceIcon
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol(choice.icon)
                font: OrloKit.font("symbol", 22)
                color: root.palette ? root.palette.accentBlue : "blue"
            }
            Column {
                // The texts stay inside the card: a long translation wraps instead of running past it.
                width: choice.width - 2 * choiceRow.x - choiceIcon.width - choiceRow.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: choice.title
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 15, Font.DemiBold)
                    color: root.palette ? root.palette.textPrimary : "black"
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: choice.detail
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 12)
                    color: root.palette ? root.palette.textMuted : "gray"
                }
            }
        }
        OrloPressable {
            name: choice.title
            description: choice.detail
            onActivated: choice.chosen()
        }
    }

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 12

        Row {
            spacing: 12
            width: parent.width
            Rectangle {
                width: 44
                height: 44
                radius: 11
                color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentCyan, root.palette.isDark ? 0.2 : 0.14) : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: OrloKit.symbol("doc.fill")
                    font: OrloKit.font("symbol", 22)
                    color: root.palette ? root.palette.accentCyan : "teal"
                }
            }
            Text {
                objectName: "shareFileName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 56
                text: root.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: OrloKit.font("system", 16, Font.DemiBold)
                color: root.palette ? root.palette.textPrimary : "black"
            }
        }
        Choice {
            objectName: "shareOpenChoice"
            visible: !root.copying
            icon: "arrow.up.forward.app"
            title: OrloKit.t("share_sheet_open", root.lang)
            detail: OrloKit.t("share_sheet_open_detail", root.lang)
            onChosen: {
                if (root.controller)
                    root.controller.openFileExternally(root.url)
            }
        }
        Choice {
            objectName: "shareSaveChoice"
            visible: !root.copying
            icon: "square.and.arrow.down"
            title: OrloKit.t("share_sheet_save", root.lang)
            detail: OrloKit.t("share_sheet_save_detail", root.lang)
            onChosen: savePicker.open()
        }
        OrloProgressRow {
            objectName: "shareCopyProgress"
            visible: root.copying
            width: parent.width
            tint: root.palette ? root.palette.accentCyan : "teal"
            indeterminate: root.controller ? root.controller.fileCopyProgress < 0 : false
            value: root.controller ? root.controller.fileCopyProgress : 0
            label: root.controller ? root.controller.fileCopyLabel : ""
            labelColor: root.palette ? root.palette.textSecondary : "gray"
            cancelText: OrloKit.t("Cancel", root.lang)
            cancelColor: root.palette ? root.palette.accentRed : "red"
            onCancel: {
                if (root.controller)
                    root.controller.cancelFileCopy()
            }
        }
    }

    // Where the copy goes: the desktop's own chooser, else the kit's panel over the window. A cancel
    // leaves the sheet as it was.
    OrloSystemFilePicker {
        id: savePicker
        purpose: "save"
        title: OrloKit.t("share_sheet_save", root.lang)
        suggestedName: root.fileName
        colors: root.palette ? root.palette : OrloKit.paletteFor("light")
        lang: root.lang
        panelName: "savePickerPanel"
        onAccepted: urls => {
            if (root.controller && urls.length > 0)
                root.controller.saveFileCopy(root.url, urls[0])
        }
    }
}
