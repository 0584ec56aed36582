import QtQuick
import QtQuick.Layouts
import Ovalin

// The chat screen's top bar: the drawer button with its activity badge, the wordmark over the
// conversation title, the remote-desktop button while connected, and the connection chip with its
// menu; under it, while the PC is not connected, a pill with the status text. Every decision is the
// header controller's; this file draws it and forwards the taps.
Item {
    id: root

    property QtObject store: null
    property var palette: OrloKit.paletteFor("system")
    property string lang: "en"
    // What lies behind the bar (the chat list), for the glass's blur.
    property Item glassBackdrop: null

    signal openDrawer()
    signal openQrPair()
    signal openManualPair()
    signal openRemoteDesktop()

    readonly property alias controller: ctl
    // The chip's menu, made when first opened and kept.
    readonly property QtObject connectionMenu: menuLoader.item

    implicitWidth: 390
    implicitHeight: column.implicitHeight + 4

    OrloHeaderBarController {
        id: ctl
        store: root.store
        palette: root.palette
        lang: root.lang
    }

    function emitAction(action) {
        if (action === "openDrawer")
            root.openDrawer()
        else if (action === "openQrPair")
            root.openQrPair()
        else if (action === "openManualPair")
            root.openManualPair()
        else if (action === "openRemoteDesktop")
            root.openRemoteDesktop()
    }

    function openConnectionMenu() {
        if (!menuLoader.item) {
            menuLoader.setSource(OrloChatLogic.moduleViewUrl("OrloSymbolMenu"), {
                parent: chip,
                objectName: "connectionMenu",
                itemPrefix: "connectionMenuItem_",
                titleKey: "text",
                minimumWidth: 250,
                colors: root.palette,
                entries: ctl.menuItems
            })
            if (!menuLoader.item)
                return
        }
        const menu = menuLoader.item
        menu.fitWidth()
        menu.x = chip.width - menu.width
        menu.y = chip.height + 6
        menu.open()
    }

    component Symbol: Text {
        property string name
        property real size: 16
        text: OrloKit.symbol(name)
        font: OrloKit.font("symbol", size)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    component Glass: OrloGlassModifier {
        anchors.fill: parent
        palette: root.palette
        backdrop: root.glassBackdrop
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 4

        RowLayout {
            id: headerControlsRow
            objectName: "headerControlsRow"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            spacing: 8

            // 1. Drawer button with the activity badge.
            Item {
                id: drawerButton
                objectName: "drawerButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Accessible.role: Accessible.Button
                Accessible.name: ctl.drawerLabel
                Accessible.onPressAction: root.emitAction(ctl.drawerTapped())
                Glass {
                    preset: "headerCircleButton"
                }
                Symbol {
                    anchors.centerIn: parent
                    name: "line.3.horizontal"
                    size: 17 * 1.25
                    color: root.palette.textPrimary
                }
                Rectangle {
                    objectName: "activityBadge"
                    visible: ctl.badgeVisible
                    width: 8
                    height: 8
                    radius: 4
                    color: ctl.badgeColor
                    border.width: 1.5
                    border.color: root.palette.bgPrimary
                    // Top-trailing corner, moved 3 left and 4 down.
                    x: parent.width - width - 3
                    y: 4
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.emitAction(ctl.drawerTapped())
                }
            }

            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }

            // 3. Title capsule: wordmark over the conversation's title; gives up width first.
            Item {
                id: titleCapsule
                objectName: "titleCapsule"
                Layout.preferredWidth: titleColumn.implicitWidth + 24
                Layout.maximumWidth: titleColumn.implicitWidth + 24
                Layout.preferredHeight: titleColumn.implicitHeight + 12
                Layout.fillWidth: false
                Layout.minimumWidth: 60
                Glass {
                    preset: "titleCapsule"
                }
                ColumnLayout {
                    id: titleColumn
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, titleCapsule.width - 24)
                    spacing: 1.5
                    OrloBrandWordmarkView {
                        objectName: "wordmark"
                        // Text's alignment values are Qt's. A `Qt.` value here would make the engine
                        // build Qt's whole enum table at start (see OrloKit.allMouseButtons).
                        Layout.alignment: Text.AlignHCenter
                        palette: root.palette
                        connected: ctl.connected
                        serverState: ctl.serverState
                        isRecording: ctl.isRecording
                        isSpeaking: ctl.isSpeaking
                    }
                    Text {
                        objectName: "headerTitle"
                        visible: ctl.titleText.length > 0
                        Layout.alignment: Text.AlignHCenter
                        Layout.maximumWidth: 124
                        text: ctl.titleText
                        font: OrloKit.font("system", 11, Font.Medium)
                        color: root.palette.textMuted
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.emitAction(ctl.titleTapped())
                }
            }

            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }

            // 5. Remote desktop, while paired and connected.
            Item {
                objectName: "remoteDesktopButton"
                visible: ctl.remoteButtonVisible
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                Accessible.role: Accessible.Button
                Accessible.name: ctl.remoteDesktopLabel
                Glass {
                    preset: "headerCircleButton"
                }
                Symbol {
                    anchors.centerIn: parent
                    name: "display"
                    size: 14.5 * 1.25
                    color: root.palette.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.emitAction(ctl.remoteDesktopTapped())
                }
            }

            // 6. Connection chip and its menu.
            Item {
                id: chip
                objectName: "connectionChip"
                Layout.preferredWidth: chipRow.implicitWidth + 20
                Layout.preferredHeight: 38
                Glass {
                    preset: "connectionChip"
                }
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        objectName: "chipDot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: ctl.chipDotColor
                    }
                    Symbol {
                        objectName: "chipSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        name: ctl.chipSymbol
                        size: 12.5 * 1.25
                        color: root.palette.textPrimary
                    }
                    Text {
                        objectName: "chipWord"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: ctl.chipWord.length > 0
                        text: ctl.chipWord
                        font: OrloKit.font("system", 11.5, Font.DemiBold)
                        color: root.palette.textPrimary
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.openConnectionMenu()
                }
                Loader {
                    id: menuLoader
                    objectName: "connectionMenuLoader"
                    onLoaded: {
                        item.colors = Qt.binding(() => root.palette)
                        item.entries = Qt.binding(() => ctl.menuItems)
                        item.picked.connect(action => root.emitAction(ctl.menuItemChosen(action)))
                    }
                }
            }
        }

        // The status pill, while the PC is not connected and there is a status to show.
        Item {
            objectName: "statusPill"
            visible: ctl.statusPillVisible
            Layout.alignment: Text.AlignHCenter
            Layout.preferredWidth: pillRow.implicitWidth + 20
            Layout.preferredHeight: pillRow.implicitHeight + 7
            Layout.maximumWidth: root.width - 28
            Glass {
                preset: "statusPill"
            }
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 5
                    radius: 2.5
                    color: ctl.chipDotColor
                }
                Text {
                    objectName: "statusPillText"
                    text: ctl.statusPillText
                    font: OrloKit.font("system", 11, Font.Medium)
                    color: root.palette.textSecondary
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, root.width - 28 - 30)
                }
            }
        }
    }
}
