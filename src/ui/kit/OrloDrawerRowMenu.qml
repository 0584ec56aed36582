import QtQuick
import QtQuick.Controls.Basic
import QtQml.Models
import Ovalin

// The menu of one conversation row in the drawer: pin, star, rename, archive, delete. Made when a row
// first asks for it (the drawer loads it), so a start does not build it.
Menu {
    id: rowMenu
    // The drawer whose conversation rows this menu acts on.
    property var drawer: null
    objectName: "conversationRowMenu"
    property var conv: null
    property string displayTitle: ""
    property var entries: []
    palette.window: rowMenu.drawer.palette ? rowMenu.drawer.palette.bgElevated : "white"
    palette.windowText: rowMenu.drawer.palette ? rowMenu.drawer.palette.textPrimary : "black"
    palette.base: rowMenu.drawer.palette ? rowMenu.drawer.palette.bgElevated : "white"
    palette.text: rowMenu.drawer.palette ? rowMenu.drawer.palette.textPrimary : "black"
    palette.light: rowMenu.drawer.palette ? rowMenu.drawer.palette.bgCard : "white"
    palette.midlight: rowMenu.drawer.palette ? rowMenu.drawer.palette.badgeBg : "lightgray"
    font: OrloKit.font("system", 14)
    background: Rectangle {
        implicitWidth: 220
        radius: 12
        color: rowMenu.drawer.palette ? rowMenu.drawer.palette.bgElevated : "white"
        border.width: 1
        border.color: rowMenu.drawer.palette ? rowMenu.drawer.palette.borderSubtle : "lightgray"
    }

    Instantiator {
        model: rowMenu.entries
        delegate: MenuItem {
            id: entry
            required property var modelData
            objectName: "rowMenu_" + modelData.action
            text: modelData.text
            contentItem: Row {
                spacing: 10
                leftPadding: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol(entry.modelData.symbol)
                    font: OrloKit.font("symbol", 16)
                    color: entry.modelData.destructive ? rowMenu.drawer.palette.accentRed : rowMenu.drawer.palette.textPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 14)
                    color: entry.modelData.destructive ? rowMenu.drawer.palette.accentRed : rowMenu.drawer.palette.textPrimary
                }
            }
            onTriggered: rowMenu.drawer.runRowAction(modelData.action, rowMenu.conv, rowMenu.displayTitle)
            // A button for a screen reader: Qt Quick gives a menu item no Press action.
            Accessible.role: Accessible.Button
            Accessible.name: entry.text
            Accessible.onPressAction: entry.click()
        }
        onObjectAdded: (index, object) => rowMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => rowMenu.removeItem(object)
    }
}
