import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// A menu of actions, each a label with its symbol at the far end, as the connection chip and the
// composer's "+" open it. It lives in a file of its own and is made on first open, so that a start
// does not load the controls module for a menu nobody has opened yet.
Menu {
    id: symbolMenu

    // The screen's palette (named so as not to hide the control's own palette).
    property var colors: OrloKit.paletteFor("system")
    // The actions: each { action, symbol } and its label under `titleKey`.
    property var entries: []
    property string titleKey: "text"
    // Each item is named this followed by its action.
    property string itemPrefix: ""
    // The menu is never narrower than this.
    property real minimumWidth: 230

    signal picked(string action)

    // As wide as the widest item (long translations), never narrower than the background.
    function fitWidth() {
        let widest = 0
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth)
        width = Math.max(implicitBackgroundWidth, widest + leftPadding + rightPadding)
    }
    onOpened: currentIndex = -1
    padding: 6
    background: Rectangle {
        implicitWidth: symbolMenu.minimumWidth
        radius: 14
        color: symbolMenu.colors.bgCard
        border.width: 1
        border.color: symbolMenu.colors.borderSubtle
    }

    // Items are made by an Instantiator and inserted, so the menu never keeps a gap for an item that
    // is not offered.
    Instantiator {
        model: symbolMenu.entries
        onObjectAdded: (index, object) => symbolMenu.insertItem(index, object)
        onObjectRemoved: (index, object) => symbolMenu.removeItem(object)
        delegate: MenuItem {
            id: item
            required property var modelData
            objectName: symbolMenu.itemPrefix + modelData.action
            text: modelData[symbolMenu.titleKey]
            onTriggered: symbolMenu.picked(modelData.action)
            // A button for a screen reader: Qt Quick gives a menu item no Press action.
            Accessible.role: Accessible.Button
            Accessible.name: item.text
            Accessible.onPressAction: item.click()
            background: Rectangle {
                radius: 9
                color: item.down || item.hovered || item.highlighted ? symbolMenu.colors.bgElevated : "transparent"
                border.width: item.visualFocus ? 2 : 0
                border.color: symbolMenu.colors.accentBlue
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
                    color: symbolMenu.colors.textPrimary
                    textFormat: Text.PlainText
                }
                Text {
                    id: icon
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol(item.modelData.symbol)
                    font: OrloKit.font("symbol", 18)
                    color: symbolMenu.colors.textPrimary
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
