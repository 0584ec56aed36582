import QtQuick
import Ovalin

// The chat screen: background, the conversation (the feed, or the hero while it is empty), the chrome
// column (header, scroll-to-latest, live strip, composer), the left-edge swipe strip, the toast and the
// drawer; it presents every sheet, the file importer and the remote-desktop cover. Its state and
// decisions live in the ContentViewController; this file lays them out.
Item {
    id: root

    property QtObject store: null
    // Theme and language follow the store unless the host sets them. A stored "light" or "dark" (any
    // case, blanks around it) forces that look; anything else follows the desktop's.
    property var palette: OrloKit.paletteFor(
        ctl.preferredColorSchemeOverride(root.store && root.store.prefs ? root.store.prefs.uiTheme : "") || "system")
    property string lang: root.store ? root.store.uiLang : "en"
    // Room the system keeps at the top (none on a desktop window).
    property real safeAreaTop: 0

    readonly property alias controller: ctl
    readonly property bool hasMessages: !!root.store && !!root.store.messagesModel && root.store.messagesModel.count > 0
    // A pairing locked in the keyring is unknown, not absent: no invitation to pair meanwhile.
    readonly property bool pairingLocked: !!root.store && !!root.store.prefs && root.store.prefs.pairingLocked
    // The room the feed and the hero keep clear at their end: the composer (with its quote and staged
    // attachments) and the live strip stand over them there.
    readonly property real conversationBottomInset: ctl.feedBottomInset(liveStrip.height + composer.height)

    objectName: "contentView"
    implicitWidth: 430
    implicitHeight: 932

    ContentViewController {
        id: ctl
        store: root.store
    }
    // Menus and dialogs open in the window's overlay; while one is up, nothing of the screen acts.
    readonly property bool popupOpen: overlayWatcher.open
    OrloOverlayWatcher {
        id: overlayWatcher
        window: root.Window.window
    }
    Binding {
        target: ctl
        property: "popupOpen"
        value: root.popupOpen
    }
    // Each layer takes input only while no overlay above it is up: a tap, drag or wheel on an overlay
    // never reaches the chat's own gestures (whose handlers would otherwise see it too).
    readonly property bool chatTakesInput: ctl.inputLayer <= ContentViewController.ChatLayer

    // Ends text editing wherever it is. An open sheet keeps the keys (Escape closes it): the tap on a
    // picture in the feed that opened the studio also ends editing, after the sheet has come up.
    function dismissKeyboard() {
        if (sheetHost.shown)
            sheetHost.forceActiveFocus()
        else
            root.forceActiveFocus()
        Qt.inputMethod.hide()
    }
    Connections {
        target: ctl
        function onDismissKeyboardRequested() { root.dismissKeyboard() }
    }

    // Shown is drawn: the screen starts the link once its first frame is on screen, so that what
    // starting loads (the network monitor's plugins, the socket's TLS library) does not hold that frame
    // up. start() runs once, whoever calls it first.
    // The glass's blurred picture waits for that frame too: over the first frame it would show only the
    // background.
    property bool linkStartAsked: false
    property bool firstFrameShown: false
    function askLinkStart() {
        if (root.linkStartAsked)
            return
        root.linkStartAsked = true
        if (root.store)
            root.store.start()
    }
    OrloFirstFrameWatcher {
        window: root.Window.window
        onShownChanged: {
            root.firstFrameShown = true
            root.askLinkStart()
        }
    }
    Component.onCompleted: {
        if (!root.Window.window) {
            root.firstFrameShown = true
            root.askLinkStart()
        }
    }

    // 1. Background.
    Rectangle {
        anchors.fill: parent
        enabled: root.chatTakesInput
        color: root.palette ? root.palette.bgPrimary : "white"
        // A tap ends editing; a long press is someone selecting text, not a tap.
        TapHandler {
            // Not a control: a tap on the background only ends editing.
            readonly property bool pointerOnly: true
            property bool held: false
            onLongPressed: held = true
            onTapped: {
                if (!held)
                    root.dismissKeyboard()
                held = false
            }
            onCanceled: held = false
        }
    }

    // 2. The conversation, then the chrome over it.
    Loader {
        id: conversation
        objectName: "conversationLoader"
        anchors.fill: parent
        enabled: root.chatTakesInput
        // Under an overlay, not offered to a screen reader either.
        OrloAccessibleCover.covered: !root.chatTakesInput
        Accessible.role: Accessible.Pane
        anchors.topMargin: root.safeAreaTop
        sourceComponent: root.hasMessages ? feedComponent : root.pairingLocked ? null : heroComponent
    }
    Component {
        id: feedComponent
        OrloMessageFeed {
            store: root.store
            palette: root.palette
            lang: root.lang
            controller: ctl
            bottomInset: root.conversationBottomInset
            onDismissKeyboard: root.dismissKeyboard()
        }
    }
    Component {
        id: heroComponent
        OrloHeroEmptyState {
            store: root.store
            palette: root.palette
            lang: root.lang
            controller: ctl
            bottomInset: root.conversationBottomInset
            onDismissKeyboard: root.dismissKeyboard()
        }
    }

    // The conversation blurred, once a frame, for all the glass over it: the header, the composer and
    // its strips, the toast; and, more strongly, for the drawer's panel while the drawer shows.
    OrloBackdropBlurSource {
        id: conversationGlass
        objectName: "conversationGlass"
        sourceItem: conversation
        ready: root.firstFrameShown
        radius: 32
    }
    OrloBackdropBlurSource {
        id: panelGlass
        objectName: "drawerPanelGlass"
        sourceItem: conversation
        ready: root.firstFrameShown
        radius: 48
    }

    Item {
        id: chrome
        objectName: "chromeColumn"
        anchors.fill: parent
        enabled: root.chatTakesInput
        OrloAccessibleCover.covered: !root.chatTakesInput
        Accessible.role: Accessible.Pane

        OrloHeaderBar {
            id: header
            objectName: "headerBar"
            y: root.safeAreaTop
            width: parent.width
            height: implicitHeight
            store: root.store
            palette: root.palette
            lang: root.lang
            glassBackdrop: conversationGlass
            onOpenDrawer: ctl.openDrawer()
            onOpenQrPair: ctl.openQrPair()
            onOpenManualPair: ctl.openManualPair()
            onOpenRemoteDesktop: ctl.openRemoteDesktop()
        }

        Column {
            anchors.bottom: parent.bottom
            width: parent.width

            Item {
                id: scrollRow
                objectName: "scrollToLatestRow"
                readonly property bool wanted: !ctl.isUserNearBottom && root.hasMessages
                width: parent.width
                height: wanted ? latest.height + 8 : 0
                visible: latest.opacity > 0
                // The button, the live strip and the toast are made the first time they show.
                OrloLazyLoader {
                    id: latest
                    objectName: "scrollToLatestButton"
                    wanted: scrollRow.wanted
                    x: parent.width - width - 16
                    opacity: scrollRow.wanted ? 1 : 0
                    scale: scrollRow.wanted ? 1 : 0.88
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                    sourceComponent: Component {
                        OrloScrollToLatestButton {
                            palette: root.palette
                            lang: root.lang
                            hasUnread: ctl.hasUnreadWhileScrolledUp
                            onPressed: ctl.pressScrollToLatest()
                        }
                    }
                }
            }

            OrloLazyLoader {
                id: liveStrip
                objectName: "liveTaskStrip"
                readonly property bool shown: !!root.store && !!root.store.prefs && root.store.prefs.showLiveTasks
                                              && root.store.serverBusy
                wanted: shown
                width: parent.width
                height: shown ? implicitHeight : 0
                opacity: shown ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
                sourceComponent: Component {
                    OrloLiveTaskStrip {
                        store: root.store
                        palette: root.palette
                        lang: root.lang
                        controller: ctl
                        backdrop: conversationGlass
                    }
                }
            }

            OrloLiquidCapsuleView {
                id: composer
                objectName: "composer"
                width: parent.width
                height: implicitHeight
                store: root.store
                palette: root.palette
                lang: root.lang
                glassBackdrop: conversationGlass
                // The draft is the screen's: it flows in through the Binding and back out here.
                onDraftTextChanged: ctl.draftText = composer.draftText
                onPickPhotoLibrary: ctl.pickPhotoLibrary()
                onPickCamera: ctl.pickCamera()
                onPickVideo: ctl.pickVideo()
                onPickFile: ctl.pickFile()
                onEditAttachment: attachmentId => ctl.presentEditAttachment(attachmentId)
            }
            // A Binding element, not a plain binding: the composer writes its draft too.
            Binding {
                target: composer
                property: "draftText"
                value: ctl.draftText
            }
        }
    }

    // 3. The strip along the left edge that opens the drawer with a swipe.
    MouseArea {
        id: edgeStrip
        objectName: "edgeSwipeStrip"
        // Not a control: a swipe that the header's drawer button does for the keyboard.
        readonly property bool pointerOnly: true
        visible: !ctl.isDrawerOpen
        enabled: root.chatTakesInput
        width: 22
        height: parent.height
        property point start
        onPressed: mouse => start = Qt.point(mouse.x, mouse.y)
        onReleased: mouse => ctl.edgeSwipeEnded(mouse.x - start.x, mouse.y - start.y)
    }

    // 4. The toast, above the drawer and above a sheet (whose own actions it reports); it takes no
    // touches.
    OrloToastOverlay {
        anchors.fill: parent
        z: 65
        message: root.store ? root.store.toastMessage : ""
        palette: root.palette
        backdrop: conversationGlass
        safeAreaTop: root.safeAreaTop
    }

    // 5. The drawer. It closes itself by writing isOpen; the screen opens it.
    OrloDrawerAndFlipView {
        id: drawer
        objectName: "drawer"
        anchors.fill: parent
        z: 40
        enabled: ctl.inputLayer <= ContentViewController.DrawerLayer
        OrloAccessibleCover.covered: ctl.inputLayer > ContentViewController.DrawerLayer
        Accessible.role: Accessible.Pane
        store: root.store
        palette: root.palette
        lang: root.lang
        backdrop: panelGlass
        onIsOpenChanged: ctl.isDrawerOpen = drawer.isOpen
        onOpenQrPair: ctl.openQrPair()
        onOpenSettings: ctl.openSettings()
    }
    Binding {
        target: drawer
        property: "isOpen"
        value: ctl.isDrawerOpen
    }

    // Sheets, over everything else.
    OrloSheetHost {
        id: sheetHost
        anchors.fill: parent
        z: 60
        takesInput: ctl.inputLayer <= ContentViewController.SheetLayer
        OrloAccessibleCover.covered: ctl.inputLayer > ContentViewController.SheetLayer
        Accessible.role: Accessible.Pane
        controller: ctl
        store: root.store
        palette: root.palette
        lang: root.lang
    }

    // The remote desktop, a cover of its own over the whole window.
    Loader {
        id: remoteCover
        objectName: "remoteDesktopCover"
        anchors.fill: parent
        z: 70
        enabled: ctl.inputLayer <= ContentViewController.CoverLayer
        OrloAccessibleCover.covered: ctl.inputLayer > ContentViewController.CoverLayer
        Accessible.role: Accessible.Pane
        active: ctl.showRemoteDesktop
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                color: "#0B0C10"
                TapHandler {}
            }
            Loader {
                id: remoteView
                anchors.fill: parent
                Component.onCompleted: {
                    if (OrloChatLogic.moduleHasView("OrloRemoteDesktopView"))
                        setSource(OrloChatLogic.moduleViewUrl("OrloRemoteDesktopView"),
                                  { store: root.store, palette: root.palette, lang: root.lang })
                    else
                        sourceComponent = remotePending
                }
                onLoaded: {
                    if (item && typeof item.dismiss === "function" && item.dismiss.connect)
                        item.dismiss.connect(() => ctl.showRemoteDesktop = false)
                }
            }
            Component {
                id: remotePending
                OrloPendingScreenPage {
                    palette: OrloKit.paletteFor("dark")
                    lang: root.lang
                    screenName: "OrloRemoteDesktopView"
                    onCloseRequested: ctl.showRemoteDesktop = false
                }
            }
        }
    }

    // The file importer: any one file, staged for the next message. Made when a file is first picked
    // and kept, so a start does not build the picker and a second pick opens at once.
    Loader {
        id: fileImporter
        objectName: "fileImporterLoader"
        onLoaded: {
            item.lang = Qt.binding(() => root.lang)
            item.colors = Qt.binding(() => root.palette ? root.palette : OrloKit.paletteFor("light"))
            if (ctl.showFileImporter)
                item.open()
        }
    }
    Connections {
        target: fileImporter.item
        function onAccepted(urls) {
            ctl.showFileImporter = false
            if (root.store)
                root.store.stagePendingFile(urls[0])
        }
        function onRejected() { ctl.showFileImporter = false }
    }
    Connections {
        target: ctl
        function onShowFileImporterChanged() {
            if (!fileImporter.item) {
                if (ctl.showFileImporter)
                    fileImporter.setSource(OrloChatLogic.moduleViewUrl("OrloFileImporter"))
                return
            }
            if (ctl.showFileImporter)
                fileImporter.item.open()
            else
                fileImporter.item.close()
        }
    }
}
