import QtQuick
import QtQuick.Controls.Basic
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

    readonly property alias menu: menu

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
        onClicked: {
            menu.y = -menu.implicitHeight - 8
            menu.open()
        }
    }

    Menu {
        id: menu
        objectName: "attachmentMenu"
        // As wide as the widest item (long translations), never narrower than the background.
        function fitWidth() {
            let widest = 0
            for (let i = 0; i < count; ++i)
                widest = Math.max(widest, itemAt(i).implicitWidth)
            width = Math.max(implicitBackgroundWidth, widest + leftPadding + rightPadding)
        }
        onAboutToShow: fitWidth()
        onOpened: currentIndex = -1
        x: 0
        modal: false
        padding: 6
        background: Rectangle {
            implicitWidth: 230
            radius: 14
            color: root.palette.bgCard
            border.width: 1
            border.color: root.palette.borderSubtle
        }

        // Items are made by an Instantiator and inserted, so the menu never keeps a gap for an item.
        Instantiator {
            model: root.extras ? root.extras.menuItems : []
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
            delegate: MenuItem {
                id: item
                required property var modelData
                objectName: "attachmentMenuItem_" + modelData.action
                text: modelData.title
                onTriggered: {
                    if (root.extras)
                        root.extras.menuItemChosen()
                    root.chosen(modelData.action)
                }
                background: Rectangle {
                    radius: 9
                    color: item.down || item.hovered ? root.palette.bgElevated : "transparent"
                }
                contentItem: Item {
                    implicitHeight: 38
                    implicitWidth: label.implicitWidth + icon.implicitWidth + 24
                    Text {
                        id: label
                        anchors.left: parent.left
                        anchors.leftMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.text
                        font: OrloKit.font("system", 15)
                        color: root.palette.textPrimary
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: icon
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol(item.modelData.symbol)
                        font: OrloKit.font("symbol", 18)
                        color: root.palette.textPrimary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
