import QtQuick
import Ovalin

// The chat screen's file importer: any one file, from the user's Documents folder, through the desktop's
// file chooser. A file of its own so that the screen loads the dialog module only when a file is first
// picked, not with every start.
OrloSystemFilePicker {
    property string lang: "en"

    purpose: "file"
    title: OrloKit.t("attach_file_menu", lang)
    dialogName: "fileImporter"
}
