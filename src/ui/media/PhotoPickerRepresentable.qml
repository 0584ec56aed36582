import QtQuick
import QtQuick.Controls.Basic as Basic
import Ovalin

// The photo and video picker: the desktop's file chooser (or the in-window panel), limited to images (up
// to six), one video, or both. What was picked is loaded by PhotoPickerCoordinator. Opened by the chat
// screen, which hands over its handlers in routeCallbacks, the sheet closes as soon as the pick is made
// and the loads deliver to those handlers afterwards; on its own the view hands the pick over through
// pickImages and pickVideo and closes once it is delivered. A cancel closes it at once.
Item {
    id: root

    property string mode: "images"
    property var palette
    property string lang: "en"
    // Opens the dialog when shown; tests and the gallery turn it off and pick through the coordinator.
    property bool opensDialog: true
    // The chat screen's handlers (pickImages, pickVideo), which outlive this view.
    property var routeCallbacks: null
    // Set once the pick in progress has been handed to those handlers.
    property bool handedOver: false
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
        onPickImages: images => { if (!root.handedOver) root.pickImages(images) }
        onPickVideo: url => { if (!root.handedOver) root.pickVideo(url) }
        onPickFinished: { if (!root.handedOver) root.closeRequested() }
    }

    // The chat screen's handlers take what the pick delivers, and the sheet closes at once.
    function handOver() {
        if (!coordinator.outliveView())
            return false
        root.handedOver = true
        for (const name of ["pickImages", "pickVideo"]) {
            if (typeof root.routeCallbacks[name] === "function")
                coordinator[name].connect(root.routeCallbacks[name])
        }
        root.closeRequested()
        return true
    }

    // The user's Pictures (or Videos) folder, up to six photos or one video.
    OrloSystemFilePicker {
        id: dialog
        purpose: root.mode
        // Named as the composer's menu item that opened it.
        title: OrloKit.t(root.mode === "video" ? "attach_video_menu" : "Photo Library", root.lang)
        panelName: "photoPickerPanel"
        colors: root.palette ? root.palette : OrloKit.paletteFor("light")
        lang: root.lang
        onAccepted: urls => {
            if (!coordinator.didFinishPicking(urls)) {
                root.closeRequested()
            } else if (root.routeCallbacks) {
                root.handOver()
            }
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
