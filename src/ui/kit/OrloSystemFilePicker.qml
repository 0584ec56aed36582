import QtQuick
import QtQuick.Dialogs
import Ovalin

// A picker of the user's files: the desktop's own file chooser where the desktop offers one, else Qt's
// dialog, both opened as OrloFileChooser's plan for the purpose says (start folder, filters, how many).
Item {
    id: root

    // "qrPhoto", "images", "video", "imagesAndVideos" or "file".
    property alias purpose: chooser.purpose
    property alias title: chooser.title
    // The name of Qt's dialog, for tests that find it.
    property alias dialogName: fallback.objectName
    readonly property alias chooser: chooser
    readonly property bool isOpen: chooser.isOpen || fallback.visible

    // The picked files (a list of urls), at most chooser.maxCount of them.
    signal accepted(var urls)
    signal rejected()

    function open() {
        if (!root.isOpen)
            chooser.open(root.Window.window)
    }
    function close() {
        chooser.close()
        fallback.close()
    }

    visible: false

    OrloFileChooser {
        id: chooser
        onAccepted: urls => root.accepted(urls)
        onRejected: root.rejected()
        onFallbackNeeded: fallback.open()
    }

    FileDialog {
        id: fallback
        parentWindow: root.Window.window
        title: chooser.title
        currentFolder: chooser.startFolder
        fileMode: chooser.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        nameFilters: chooser.nameFilters
        onAccepted: {
            const urls = []
            for (let i = 0; i < fallback.selectedFiles.length && urls.length < chooser.maxCount; ++i)
                urls.push(fallback.selectedFiles[i])
            if (urls.length > 0)
                root.accepted(urls)
            else
                root.rejected()
        }
        onRejected: root.rejected()
    }
}
