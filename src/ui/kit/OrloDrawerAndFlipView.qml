import QtQuick
import Ovalin

// The side drawer of the chat screen: a layer of its own that the chat screen keeps above its content.
// Closed, it shows nothing and takes no touch. Open, a scrim dims the chat and the panel holds the
// sessions face; the panel follows leftward drags (over the list too) and every closing path runs
// closeDrawer(). The row menu, the rename dialog and the delete confirmation live here.
Item {
    id: root

    property QtObject store
    property var palette
    property string lang: "en"
    // The chat screen's drawer-open flag; the drawer writes false to close itself.
    property bool isOpen: false
    // What the panel lies over (the conversation, or the shared blurred picture of it), for the panel's blur.
    property Item backdrop: null
    signal openQrPair()
    signal openSettings()

    property bool pinnedOnlyFilter: false
    property real refreshSpinDegrees: 0
    property real dragOffsetX: 0
    property string selectedProjectFilter: "ALL"
    property var renameTargetConv: null
    property string renameDraft: ""
    property var deleteTargetConv: null

    readonly property real drawerWidth: OrloDrawerRules.drawerWidth(width)
    readonly property bool isDark: !!palette && palette.isDark
    // True while a finger drags the panel, so the panel follows it without easing.
    property bool dragging: false

    implicitWidth: 390
    implicitHeight: 780

    function closeDrawer() {
        dragging = false
        isOpen = false
        dragOffsetX = 0
    }

    // The row menu opens for one conversation; a long press opens it without selecting the row.
    function openRowMenu(conv, item, x, y) {
        const menu = root.made(rowMenu, "OrloDrawerRowMenu")
        if (!menu)
            return
        menu.conv = conv
        menu.displayTitle = OrloKit.cleanForDisplay(conv.title.trim().length > 0
                                                     ? conv.title : OrloKit.t("New conversation", lang))
        menu.entries = OrloDrawerRules.rowMenu(conv.cid, conv.pinned, conv.starred, lang)
        menu.popup(item, x, y)
    }

    function runRowAction(action, conv, displayTitle) {
        if (action === "rename") {
            renameDraft = displayTitle
            renameTargetConv = conv
        } else if (action === "pin") {
            OrloKit.mediumImpact()
            store.pinConversation(conv.cid, !conv.pinned)
        } else if (action === "star") {
            OrloKit.lightImpact()
            store.starConversation(conv.cid, !conv.starred)
        } else if (action === "archive") {
            OrloKit.lightImpact()
            store.archiveConversation(conv.cid, true)
        } else if (action === "delete") {
            deleteTargetConv = conv
        }
    }

    function commitRename() {
        const conv = renameTargetConv
        if (conv && OrloDrawerRules.canSaveRename(renameDraft))
            store.renameConversation(conv.cid, OrloDrawerRules.renameCommitTitle(renameDraft))
        renameTargetConv = null
    }

    function confirmDelete() {
        if (deleteTargetConv)
            store.deleteConversation(deleteTargetConv.cid)
        deleteTargetConv = null
    }

    onRenameTargetConvChanged: {
        if (renameTargetConv) {
            const dialog = root.made(renameDialog, "OrloDrawerRenameDialog")
            if (dialog)
                dialog.openWith(renameDraft)
        } else if (renameDialog.item) {
            renameDialog.item.close()
        }
    }
    onDeleteTargetConvChanged: {
        if (deleteTargetConv) {
            const dialog = root.made(deleteDialog, "OrloDrawerDeleteDialog")
            if (dialog)
                dialog.open()
        } else if (deleteDialog.item) {
            deleteDialog.item.close()
        }
    }

    // The row menu and the two dialogs are made the first time they are wanted and kept; made, each
    // lives in the window's overlay like any popup.
    function made(loader, name) {
        if (!loader.item)
            loader.setSource(OrloChatLogic.moduleViewUrl(name), { drawer: root })
        return loader.item
    }
    Loader { id: rowMenu; objectName: "conversationRowMenuLoader" }
    Loader { id: renameDialog; objectName: "renameDialogLoader" }
    Loader { id: deleteDialog; objectName: "deleteDialogLoader" }

    Rectangle {
        id: scrim
        objectName: "drawerScrim"
        anchors.fill: parent
        color: "black"
        opacity: root.isOpen ? (root.isDark ? 0.56 : 0.3) : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }

        // Takes every press, drag and wheel beside the panel; a click closes.
        MouseArea {
            objectName: "drawerScrimArea"
            // Not a control: Escape and the drawer's close button close it for the keyboard.
            readonly property bool pointerOnly: true
            anchors.fill: parent
            enabled: root.isOpen
            acceptedButtons: OrloKit.allMouseButtons
            onClicked: root.closeDrawer()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Item {
        id: panel
        objectName: "drawerPanel"
        width: root.drawerWidth
        height: root.height
        // Touches reach the panel only while the drawer is open.
        enabled: root.isOpen
        // The keyboard moves into the drawer as it opens (Tab goes on to its first control), and Escape
        // closes it.
        Keys.onEscapePressed: root.closeDrawer()
        onEnabledChanged: if (enabled) panel.forceActiveFocus()
        x: root.isOpen ? Math.min(root.dragOffsetX, 0) : -width - 40
        opacity: root.isOpen ? 1 : 0
        // Shown while open and while it fades out. Not its position: the panel's width arrives after it
        // is made, and the slide to the new closed place would otherwise show it (unseen, but with its
        // blur built) for the first third of a second of every start.
        visible: root.isOpen || opacity > 0
        Behavior on x {
            enabled: !root.dragging
            NumberAnimation { duration: 340; easing.type: Easing.OutCubic }
        }
        Behavior on opacity { NumberAnimation { duration: 320 } }

        // Shadow to the trailing side (radius 24, 8 across).
        Rectangle {
            x: parent.width - 16
            y: 0
            width: 48
            height: parent.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, root.isDark ? 0.42 : 0.16) }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        // The blur material: the chat behind the panel, blurred, with the flat tint over it. Where
        // effects do not draw, an almost opaque fill stands in, so nothing behind reads through.
        OrloBackdropBlur {
            id: panelBlur
            objectName: "drawerPanelBlur"
            anchors.fill: parent
            backdrop: root.backdrop
            radius: 48
            underlay: root.palette ? root.palette.bgPrimary : "white"
        }
        Rectangle {
            anchors.fill: parent
            visible: !panelBlur.active
            color: root.palette ? root.palette.bgPrimary : "white"
            opacity: 0.97
        }
        Rectangle {
            anchors.fill: parent
            color: root.isDark ? Qt.rgba(11 / 255, 13 / 255, 20 / 255, 0.42) : Qt.rgba(1, 1, 1, 0.36)
        }
        Rectangle {
            objectName: "drawerEdgeLine"
            x: parent.width - width
            width: 1.1
            height: parent.height
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, root.isDark ? 0.34 : 0.84) }
                GradientStop {
                    position: 0.5
                    color: root.palette ? Qt.rgba(root.palette.accentBlue.r, root.palette.accentBlue.g,
                                                  root.palette.accentBlue.b, 0.24) : "transparent"
                }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.1) }
            }
        }

        // The panel keeps every press, drag and wheel over it, also where its content has nothing (the
        // scrim under it would close the drawer); the drag handler takes a sideways drag over from it.
        MouseArea {
            objectName: "drawerPanelArea"
            anchors.fill: parent
            acceptedButtons: OrloKit.allMouseButtons
            onWheel: wheel => wheel.accepted = true
        }

        // Made when the drawer first opens and kept, so a start does not build (nor even compile) the
        // list of conversations nobody looks at yet, and a second opening is at once.
        OrloLazyLoader {
            id: face
            objectName: "drawerFaceLoader"
            anchors.fill: parent
            wanted: root.isOpen
            // Given now, made when first active; the values are bound once it is made.
            Component.onCompleted: setSource(OrloChatLogic.moduleViewUrl("OrloDrawerSessionsFace"), {
                drawer: root,
                store: root.store,
                palette: root.palette,
                lang: root.lang
            })
            onLoaded: {
                item.drawer = root
                item.store = Qt.binding(() => root.store)
                item.palette = Qt.binding(() => root.palette)
                item.lang = Qt.binding(() => root.lang)
            }
        }

        // Drag to close: works over the list too, since a sideways drag is no scroll; a vertical drag
        // still scrolls the list, which takes it first.
        DragHandler {
            id: dragHandler
            target: null
            yAxis.enabled: false
            dragThreshold: OrloDrawerRules.dragStartDistance()
            grabPermissions: PointerHandler.CanTakeOverFromItems
                             | PointerHandler.CanTakeOverFromHandlersOfDifferentType
                             | PointerHandler.ApprovesTakeOverByAnything
            property real tw: 0
            property real th: 0
            onCentroidChanged: {
                if (!active)
                    return
                tw = centroid.scenePosition.x - centroid.scenePressPosition.x
                th = centroid.scenePosition.y - centroid.scenePressPosition.y
                if (OrloDrawerRules.dragMovesPanel(tw, th)) {
                    root.dragging = true
                    root.dragOffsetX = tw
                }
            }
            onActiveChanged: {
                if (active) {
                    tw = 0
                    th = 0
                    return
                }
                root.dragging = false
                if (OrloDrawerRules.dragReleaseCloses(tw, th))
                    root.closeDrawer()
                else if (root.dragOffsetX !== 0)
                    root.dragOffsetX = 0
            }
        }
    }
}
