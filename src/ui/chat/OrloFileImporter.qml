import QtQuick
import Ovalin

// The chat screen's file importer: any one file, from the user's Documents folder, through the desktop's
// file chooser or the in-window panel. A file of its own so that the screen builds the picker only when a
// file is first picked, not with every start.
OrloSystemFilePicker {
    purpose: "file"
    title: OrloKit.t("attach_file_menu", lang)
    panelName: "fileImporterPanel"
}
