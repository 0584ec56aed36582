import QtQuick
import Ovalin

// The composer's "+" button: a round glass button that opens the menu of the four ways to attach
// something, always all four, in the same order.
Item {
    id: root

    property var palette: OrloKit.paletteFor("system")
    property QtObject extras: null
    // What lies behind the button, for the glass's blur.
    property Item glassBackdrop: null
    signal chosen(string action)

    // The menu, made when first opened and kept.
    property QtObject menu: null

    function openMenu() {
        if (!root.menu) {
            const component = Qt.createComponent(OrloChatLogic.moduleViewUrl("OrloSymbolMenu"))
            const made = component.status === Component.Ready ? component.createObject(root, {
                objectName: "attachmentMenu",
                itemPrefix: "attachmentMenuItem_",
                titleKey: "title",
                minimumWidth: 230,
                modal: false,
                x: 0
            }) : null
            if (!made) {
                console.warn("The attachment menu could not be made:", component.errorString())
                return
            }
            made.colors = Qt.binding(() => root.palette)
            made.entries = Qt.binding(() => root.extras ? root.extras.menuItems : [])
            // Above the button, however many items it holds once laid out.
            made.y = Qt.binding(() => -made.implicitHeight - 8)
            made.aboutToShow.connect(made.fitWidth)
            made.picked.connect(action => {
                if (root.extras)
                    root.extras.menuItemChosen()
                root.chosen(action)
            })
            root.menu = made
        }
        root.menu.open()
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

    MouseArea {
        anchors.fill: parent
        onClicked: root.openMenu()
    }
}
