import QtQuick
import Ovalin

// The composer's "+" button: a round glass button that opens the menu of the four ways to attach
// something, always all four, in the same order.
Item {
    id: root

    property var palette: OrloKit.paletteFor("system")
    property QtObject extras: null
    property string lang: "en"
    // What lies behind the button, for the glass's blur.
    property Item glassBackdrop: null
    signal chosen(string action)

    // The menu, made when first opened and kept.
    readonly property QtObject menu: menuLoader.item

    function openMenu() {
        if (!menuLoader.item) {
            menuLoader.setSource(OrloChatLogic.moduleViewUrl("OrloSymbolMenu"), {
                parent: root,
                objectName: "attachmentMenu",
                itemPrefix: "attachmentMenuItem_",
                titleKey: "title",
                minimumWidth: 230,
                modal: false,
                x: 0,
                colors: root.palette,
                entries: root.extras ? root.extras.menuItems : []
            })
            if (!menuLoader.item)
                return
        }
        menuLoader.item.open()
    }

    Loader {
        id: menuLoader
        objectName: "attachmentMenuLoader"
        onLoaded: {
            const menu = item
            menu.colors = Qt.binding(() => root.palette)
            menu.entries = Qt.binding(() => root.extras ? root.extras.menuItems : [])
            // Above the button, however many items it holds once laid out.
            menu.y = Qt.binding(() => -menu.implicitHeight - 8)
            menu.aboutToShow.connect(menu.fitWidth)
            menu.picked.connect(action => {
                if (root.extras)
                    root.extras.menuItemChosen()
                root.chosen(action)
            })
        }
    }

    implicitWidth: 46
    implicitHeight: 46

    OrloGlassModifier {
        anchors.fill: parent
        preset: "attachmentMenuButton"
        palette: root.palette
        backdrop: root.glassBackdrop
        Text {
            anchors.centerIn: parent
            text: OrloKit.symbol("plus")
            font: OrloKit.font("symbol", 17 * 1.25)
            color: root.palette.textPrimary
            textFormat: Text.PlainText
        }
    }

    OrloPressable {
        name: OrloKit.t("a11y_attach", root.lang)
        onActivated: root.openMenu()
    }
}
