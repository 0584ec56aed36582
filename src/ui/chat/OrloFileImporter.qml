import QtQuick
import QtQuick.Dialogs
import Ovalin

// The chat screen's file importer: any one file. A file of its own so that the screen loads the dialog
// module only when a file is first picked, not with every start.
FileDialog {
    property string lang: "en"

    objectName: "fileImporter"
    title: OrloKit.t("attach_file_menu", lang)
    fileMode: FileDialog.OpenFile
}
