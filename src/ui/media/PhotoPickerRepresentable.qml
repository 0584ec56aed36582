import QtQuick
import QtQuick.Controls.Basic as Basic
import Ovalin

// The photo and video picker: the desktop's file chooser, limited to images (up to six), one video, or
// both. What was picked is loaded by PhotoPickerCoordinator and handed over through pickImages and
// pickVideo; the sheet closes once the pick is delivered (a cancel closes it at once).
Item {
    id: root

    property string mode: "images"
    property var palette
    property string lang: "en"
    // Opens the dialog when shown; tests and the gallery turn it off and pick through the coordinator.
    property bool opensDialog: true
    readonly property alias coordinator: coordinator

    signal pickImages(var images)
    signal pickVideo(url url)
    signal closeRequested()

    objectName: "photoPickerRepresentable"
    implicitWidth: 390
    implicitHeight: 300

    PhotoPickerCoordinator {
        id: coordinator
        mode: root.mode
        onPickImages: images => root.pickImages(images)
        onPickVideo: url => root.pickVideo(url)
        onPickFinished: root.closeRequested()
    }

    // The user's Pictures (or Videos) folder, up to six photos or one video.
    OrloSystemFilePicker {
        id: dialog
        purpose: root.mode
        title: root.mode === "video" ? "Video" : "Photos"
        dialogName: "photoPickerDialog"
        onAccepted: urls => {
            if (!coordinator.didFinishPicking(urls))
                root.closeRequested()
        }
        onRejected: root.closeRequested()
    }

    Component.onCompleted: {
        if (root.opensDialog)
            dialog.open()
    }
    // A picker replaced or closed by the screen takes its dialog with it; left open, the dialog would
    // hold the window with nobody to answer it.
    Component.onDestruction: dialog.close()

    Basic.BusyIndicator {
        objectName: "photoPickerBusy"
        anchors.centerIn: parent
        running: coordinator.isLoading
        visible: running
    }
}
