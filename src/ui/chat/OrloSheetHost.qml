import QtQuick
import Ovalin

// Presents the chat screen's active sheet: a card rising from the bottom over a dimmed screen. The
// controller's sheet decides what is shown; a sheet with another id replaces the shown one, and every
// way of closing (the scrim, Escape, the sheet itself) ends in controller.sheetClosed().
//
// Views of other screens plug in by name: a QML file of module Ovalin named as below is loaded with the
// properties listed, and its signals named like the callbacks (openQrPair, openLegal(mode), ...) are
// wired; a view that closes itself emits closeRequested(). A view that runs a callback after it has
// closed (the settings sheet) declares routeCallbacks and gets the same handlers there, since its own
// signals die with it. Until such a view exists the case opens a page saying that the screen is not
// there yet.
Item {
    id: host

    property ContentViewController controller: null
    property QtObject store: null
    property var palette
    property string lang: "en"
    // False while an overlay above the sheets (the remote-desktop cover, a popup) is up.
    property bool takesInput: true

    readonly property string sheetId: host.controller ? host.controller.activeSheetId : ""
    readonly property bool shown: host.sheetId.length > 0
    property Item currentView: null
    property string currentViewName: ""

    objectName: "sheetHost"
    visible: scrim.opacity > 0 || host.shown
    // While a closed sheet slides away, touches go to the screen below it.
    enabled: host.shown && host.takesInput
    focus: host.shown

    // Escape dismisses the topmost sheet, as the system would: one the hosted view shows over itself
    // (it answers dismissTopSheet() with true) before the hosted sheet.
    Keys.onEscapePressed: {
        const view = host.currentView
        if (view && typeof view.dismissTopSheet === "function" && view.dismissTopSheet())
            return
        host.close()
    }

    function close() {
        if (host.controller)
            host.controller.sheetClosed()
    }

    // What each case builds, with the properties its view takes and the callbacks it is given.
    function routeFor(sheet) {
        const c = host.controller
        const common = { store: host.store, palette: host.palette, lang: host.lang }
        switch (sheet.kind) {
        case "shareFile":
            return { view: "OrloActivityShareSheet",
                     props: { url: sheet.url, palette: host.palette, lang: host.lang, controller: c },
                     signals: {} }
        case "legal":
            return { view: "OrloLegalSheetView",
                     props: { mode: sheet.legalMode, palette: host.palette, lang: host.lang }, signals: {} }
        case "settings":
            return { view: "OrloSettingsSheetView", props: common, signals: {
                openQrPair: () => c.presentSheetNamed("qrScanner"),
                openManualPair: () => c.presentSheetNamed("manualPairing"),
                openFeedback: () => c.presentSheetNamed("feedback"),
                openLegal: mode => c.presentLegal(mode),
                openRevokeDevices: () => c.presentSheetNamed("revokeDevices"),
                openRemoteDesktop: () => c.openRemoteDesktop()
            } }
        case "qrScanner":
            // The scanner closes itself and opens manual entry a moment later, when it is gone: the
            // callback is handed over as a value so that it outlives the view.
            return { view: "QrScannerSheetView",
                     props: Object.assign({ openManualCallback: () => c.presentSheetNamed("manualPairing") },
                                          common),
                     signals: {} }
        case "manualPairing":
            return { view: "ManualPairingSheetView", props: common, signals: {} }
        case "photoPicker":
            return { view: "PhotoPickerRepresentable",
                     props: { mode: "images", palette: host.palette, lang: host.lang }, signals: {
                pickImages: images => OrloChatLogic.stagePickedImages(host.store, images)
            } }
        case "videoPicker":
            return { view: "PhotoPickerRepresentable",
                     props: { mode: "video", palette: host.palette, lang: host.lang },
                     signals: { pickVideo: url => host.store.stagePendingVideo(url) } }
        case "cameraPicker":
            return { view: "CameraPickerRepresentable", props: { palette: host.palette, lang: host.lang },
                     signals: { pickImage: image => host.store.addPendingImage(image) } }
        case "revokeDevices":
            return { view: "OrloDevicesSheetView", props: common, signals: {} }
        case "feedback":
            return { view: "OrloFeedbackSheetView", props: common, signals: {} }
        case "editAttachment":
            // The image studio edits a staged image.
            return { view: "ImagePreviewCropSheet",
                     props: { store: host.store, palette: host.palette, lang: host.lang,
                              attachmentId: sheet.attachmentId }, signals: {} }
        case "previewChatImage":
            // The image studio previews a chat image.
            return { view: "ImagePreviewCropSheet",
                     props: { store: host.store, palette: host.palette, lang: host.lang,
                              imageId: sheet.imageId }, signals: {} }
        }
        return { view: "", props: {}, signals: {} }
    }

    function rebuild() {
        if (host.currentView) {
            host.currentView.destroy()
            host.currentView = null
            host.currentViewName = ""
        }
        // The sheet's id, not `shown`: this runs before bindings on the id have caught up.
        if (host.sheetId.length === 0 || !host.controller)
            return
        const route = host.routeFor(host.controller.activeSheet)
        let view = null
        // Every sheet is compiled when first opened, so a start does not load what only a sheet uses
        // (the share sheet, for one).
        if (route.view.length > 0 && OrloChatLogic.moduleHasView(route.view)) {
            const component = Qt.createComponent(OrloChatLogic.moduleViewUrl(route.view))
            if (component.status === Component.Ready)
                view = component.createObject(slot, route.props)
        }
        if (!view) {
            view = pendingComponent.createObject(slot, { palette: host.palette, lang: host.lang,
                                                          screenName: route.view })
            host.currentViewName = "pending"
        } else {
            host.currentViewName = route.view
            if (typeof view.routeCallbacks !== "undefined")
                view.routeCallbacks = route.signals
            for (const name in route.signals) {
                if (typeof view[name] === "function" && view[name].connect)
                    view[name].connect(route.signals[name])
            }
        }
        if (typeof view.closeRequested === "function" && view.closeRequested.connect)
            view.closeRequested.connect(host.close)
        // The open sheet follows a theme or language chosen meanwhile (in the settings sheet itself).
        for (const key of ["palette", "lang"]) {
            if (key in view)
                view[key] = Qt.binding(() => host[key])
        }
        view.anchors.fill = slot
        host.currentView = view
    }

    onSheetIdChanged: host.rebuild()
    Component.onCompleted: host.rebuild()

    Component {
        id: pendingComponent
        OrloPendingScreenPage {
            onCloseRequested: host.close()
        }
    }

    Rectangle {
        id: scrim
        objectName: "sheetScrim"
        anchors.fill: parent
        color: "black"
        opacity: host.shown ? 0.35 : 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
        // Takes every press, drag and wheel over the dimmed screen; a click above the card closes.
        MouseArea {
            objectName: "sheetScrimArea"
            // Not a control: Escape and the sheet's close button close it for the keyboard.
            readonly property bool pointerOnly: true
            anchors.fill: parent
            acceptedButtons: OrloKit.allMouseButtons
            onClicked: mouse => {
                if (mouse.y < card.y)
                    host.close()
            }
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        objectName: "sheetCard"
        width: parent.width
        height: Math.round(parent.height * 0.9)
        y: host.shown ? parent.height - height : parent.height
        Behavior on y { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
        radius: 22
        color: host.palette ? host.palette.bgElevated : "white"
        // The card's lower corners sit below the window edge, so only the top ones show as round.
        Rectangle {
            width: parent.width
            height: parent.radius
            anchors.bottom: parent.bottom
            color: parent.color
        }
        // Every press, drag and wheel on the card stays on the card, also where the sheet has nothing.
        MouseArea {
            objectName: "sheetCardArea"
            anchors.fill: parent
            acceptedButtons: OrloKit.allMouseButtons
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 38
            height: 5
            radius: 2.5
            color: host.palette ? host.palette.borderSubtle : "gray"
        }
        Item {
            id: slot
            objectName: "sheetSlot"
            anchors.fill: parent
            anchors.topMargin: 18
        }
    }
}
