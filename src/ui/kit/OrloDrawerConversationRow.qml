import QtQuick
import QtQuick.Layouts
import Ovalin

// One conversation of the drawer's list. A tap opens it and closes the drawer; a long press opens the
// row menu and does nothing else; the pin button toggles the pin.
Rectangle {
    id: rowItem
    objectName: "conversationRow"

    property Item drawer
    property QtObject store
    property var palette
    property string lang: "en"
    // The list model's row: cid, displayTitle, previewText, timeText, pinned, starred, running,
    // unread, active, conversation.
    property var row

    readonly property string cid: row ? row.cid : ""
    readonly property bool active: !!row && row.active

    implicitHeight: content.implicitHeight + 18
    radius: 12
    color: active ? Qt.rgba(palette.accentBlue.r, palette.accentBlue.g, palette.accentBlue.b,
                            palette.isDark ? 0.22 : 0.12)
                  : palette.bgCard
    border.width: 1
    border.color: active ? Qt.rgba(palette.accentBlue.r, palette.accentBlue.g, palette.accentBlue.b, 0.45)
                         : palette.borderSubtle

    OrloPressable {
        name: rowItem.row ? rowItem.row.displayTitle : ""
        description: rowItem.row ? rowItem.row.previewText : ""
        checkable: true
        checked: rowItem.active
        id: rowArea
        // A held press opens the menu; MouseArea then delivers no click for it.
        onActivated: {
            OrloKit.lightImpact()
            rowItem.store.selectConversation(rowItem.cid)
            rowItem.drawer.closeDrawer()
        }
        onPressAndHold: (mouse) => rowItem.drawer.openRowMenu(rowItem.row.conversation, rowItem, mouse.x, mouse.y)
        // The menu key (or Shift+F10) opens the row menu as a held press does.
        Keys.onMenuPressed: rowItem.drawer.openRowMenu(rowItem.row.conversation, rowItem, width / 2, height / 2)
        Keys.onReleased: event => {
            if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                event.accepted = true
                rowItem.drawer.openRowMenu(rowItem.row.conversation, rowItem, width / 2, height / 2)
            }
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 5
                Rectangle {
                    objectName: "runningDot"
                    visible: !!rowItem.row && rowItem.row.running
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: rowItem.palette.isDark ? "#30D158" : "#34C759"
                }
                Text {
                    visible: !!rowItem.row && rowItem.row.pinned
                    text: OrloKit.symbol("pin.fill")
                    font: OrloKit.font("symbol", 10 * 1.15, Font.Bold)
                    color: rowItem.palette.accentAmber
                }
                Text {
                    visible: !!rowItem.row && rowItem.row.starred
                    text: OrloKit.symbol("star.fill")
                    font: OrloKit.font("symbol", 10 * 1.15, Font.Bold)
                    color: rowItem.palette.accentAmber
                }
                Text {
                    objectName: "conversationTitle"
                    Layout.fillWidth: true
                    text: rowItem.row ? rowItem.row.displayTitle : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: OrloKit.font("system", 13.5, rowItem.active ? Font.Bold : Font.DemiBold)
                    color: rowItem.palette.textPrimary
                }
            }
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                text: rowItem.row ? rowItem.row.previewText : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrloKit.font("system", 12)
                color: rowItem.palette.textSecondary
            }
            Text {
                visible: text.length > 0
                text: rowItem.row ? rowItem.row.timeText : ""
                font: OrloKit.font("system", 10.5)
                color: rowItem.palette.textMuted
            }
        }

        Item { Layout.minimumWidth: 4; implicitWidth: 4 }

        Rectangle {
            objectName: "unreadBadge"
            visible: !!rowItem.row && rowItem.row.unread >= 1
            implicitWidth: unreadText.implicitWidth + 12
            implicitHeight: unreadText.implicitHeight + 4
            radius: height / 2
            color: rowItem.palette.accentBlue
            Text {
                id: unreadText
                anchors.centerIn: parent
                text: rowItem.row ? String(rowItem.row.unread) : ""
                font: OrloKit.font("system", 11, Font.Bold)
                color: "white"
            }
        }

        Item {
            objectName: "conversationPinButton"
            implicitWidth: 28
            implicitHeight: 28
            readonly property bool pinned: !!rowItem.row && rowItem.row.pinned
            Text {
                anchors.centerIn: parent
                text: OrloKit.symbol(parent.pinned ? "pin.slash" : "pin")
                font: OrloKit.font("symbol", 12 * 1.15, Font.Medium)
                color: parent.pinned ? rowItem.palette.accentAmber : rowItem.palette.textMuted
            }
            OrloPressable {
                name: OrloKit.t("a11y_pin", rowItem.lang)
                checkable: true
                checked: parent.pinned
                onActivated: rowItem.drawer.runRowAction("pin", rowItem.row.conversation, "")
            }
        }
    }
}
