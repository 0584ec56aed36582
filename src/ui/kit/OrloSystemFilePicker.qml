import QtQuick
import Ovalin

// A picker of the user's files: the desktop's own file chooser where the desktop offers one, else the
// in-window panel, both opened as OrloFileChooser's plan for the purpose says (start folder, filters,
// how many). With the "save" purpose it asks where a copy goes, offering suggestedName.
Item {
    id: root

    // "qrPhoto", "images", "video", "imagesAndVideos", "file" or "save".
    property alias purpose: chooser.purpose
    property alias title: chooser.title
    property alias suggestedName: chooser.suggestedName
    // The kit's colours and language, for the in-window panel.
    property var colors: OrloKit.paletteFor("light")
    property string lang: "en"
    // The in-window panel's name, for tests that find it.
    property alias panelName: panel.objectName
    readonly property alias chooser: chooser
    readonly property bool isOpen: chooser.isOpen || panel.visible

    // The picked files (a list of urls), at most chooser.maxCount of them, in picking order; saving, the
    // one place chosen for the copy (an existing file there was agreed to be replaced).
    signal accepted(var urls)
    signal rejected()

    function open() {
        if (!root.isOpen)
            chooser.open(root.Window.window)
    }
    // Takes an open picker away without an answer: nothing is picked and nothing reported.
    function close() {
        chooser.close()
        panel.dismiss()
    }

    visible: false

    OrloFileChooser {
        id: chooser
        onAccepted: urls => root.accepted(urls)
        onRejected: root.rejected()
        onFallbackNeeded: panel.open()
    }

    OrloFilePickerPanel {
        id: panel
        colors: root.colors
        lang: root.lang
        title: chooser.title
        startFolder: chooser.startFolder
        nameFilters: chooser.nameFilters
        maxCount: chooser.maxCount
        saveMode: chooser.saving
        suggestedName: chooser.suggestedName
        onPicked: urls => root.accepted(urls)
        onCancelled: root.rejected()
    }
}
