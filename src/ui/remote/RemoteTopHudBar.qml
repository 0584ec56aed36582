import QtQuick
import Ovalin

// The bar over the remote picture: a full row of controls, or a small pill when collapsed. It
// keeps no state of its own: everything is the screen's (`screen`) or the session's.
Item {
    id: root

    property OrloRemoteDesktopModel screen
    property var palette
    readonly property var controller: screen ? screen.controller : null
    readonly property bool connected: !!controller && controller.isConnected
    readonly property color dotColor: connected ? "#34C759" : "#FF9500"

    implicitWidth: parent ? parent.width : 366
    implicitHeight: screen && screen.hudCollapsed ? pill.height : bar.height

    // Collapsed: one pill in the middle.
    Item {
        id: pill
        objectName: "hudCollapsedPill"
        visible: root.screen && root.screen.hudCollapsed
        anchors.horizontalCenter: parent.horizontalCenter
        width: pillRow.implicitWidth + 24
        height: pillRow.implicitHeight + 12
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.68)
            border.color: Qt.rgba(1, 1, 1, 0.2)
            border.width: 1
        }
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7; height: 7; radius: 3.5
                color: root.dotColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.screen ? root.screen.collapsedPillText : ""
                textFormat: Text.PlainText
                font: OrloKit.font("DejaVu Sans Mono", 11.5, Font.DemiBold)
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol("chevron.down")
                font: OrloKit.font("symbol", 13)
                color: Qt.rgba(1, 1, 1, 0.8)
            }
        }
        OrloPressable {
            name: root.screen ? root.screen.texts["Show controls"] : ""
            description: root.screen ? root.screen.collapsedPillText : ""
            onActivated: {
                OrloKit.lightImpact()
                root.screen.hudCollapsed = false
            }
        }
    }

    // Full: a scrolling row of the controls, then the close button.
    Item {
        id: bar
        visible: root.screen && !root.screen.hudCollapsed
        width: parent.width
        height: 44
        Flickable {
            id: scroller
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: capsule.height
            contentWidth: capsule.width
            contentHeight: capsule.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Item {
                id: capsule
                width: controls.implicitWidth + 20
                height: controls.implicitHeight + 12
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.74)
                    border.color: Qt.rgba(1, 1, 1, 0.18)
                    border.width: 1
                }
                Row {
                    id: controls
                    anchors.centerIn: parent
                    spacing: 8

                    // Status pill.
                    Item {
                        objectName: "hudStatusPill"
                        anchors.verticalCenter: parent.verticalCenter
                        width: statusRow.implicitWidth + 20
                        height: statusRow.implicitHeight + 12
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.12)
                        }
                        Row {
                            id: statusRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7; height: 7; radius: 3.5
                                color: root.dotColor
                            }
                            Text {
                                id: statusText
                                objectName: "hudStatusText"
                                anchors.verticalCenter: parent.verticalCenter
                                // The room of the widest text the pill shows for a while (the screen
                                // says which), not of the figures now: the buttons after it stay put
                                // as the greeting and each round trip change them.
                                width: Math.ceil(Math.max(implicitWidth, ...(root.screen ? root.screen.statusPillReserve : [])
                                                          .map(t => statusMetrics.advanceWidth(t))))
                                text: root.screen ? root.screen.statusPillText : ""
                                textFormat: Text.PlainText
                                font: OrloKit.font("DejaVu Sans Mono", 11, Font.DemiBold)
                                color: "white"
                                FontMetrics {
                                    id: statusMetrics
                                    font: statusText.font
                                }
                            }
                        }
                    }
                    RemoteHudButton {
                        objectName: "hudTrackpad"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        readonly property bool on: !!root.controller && root.controller.trackpadMode
                        icon: on ? "computermouse.fill" : "hand.tap.fill"
                        label: root.screen ? root.screen.texts[on ? "Trackpad" : "Touch"] : ""
                        active: on
                        toggle: true
                        onClicked: root.screen.toggleTrackpad()
                    }
                    RemoteHudButton {
                        objectName: "hudKeys"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        icon: "keyboard"
                        label: root.screen ? root.screen.texts["Keys"] : ""
                        active: !!root.screen && root.screen.showKeyboard
                        toggle: true
                        onClicked: root.screen.showKeyboard = !root.screen.showKeyboard
                    }
                    RemoteHudButton {
                        objectName: "hudShortcuts"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        icon: "command"
                        label: root.screen ? root.screen.texts["Shortcuts"] : ""
                        active: !!root.screen && root.screen.showShortcuts
                        toggle: true
                        onClicked: root.screen.showShortcuts = !root.screen.showShortcuts
                    }
                    RemoteHudButton {
                        objectName: "hudAudio"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        readonly property bool on: !!root.controller && root.controller.audioEnabled
                        icon: on ? "speaker.wave.2.fill" : "speaker.slash.fill"
                        active: on
                        toggle: true
                        accessibleName: root.screen ? root.screen.texts["Stream PC Audio"] : ""
                        onClicked: root.controller.toggleAudio()
                    }
                    RemoteHudButton {
                        objectName: "hudPrivacy"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        readonly property bool on: !!root.controller && root.controller.privacyEnabled
                        icon: on ? "eye.slash.fill" : "eye.fill"
                        active: on
                        toggle: true
                        accessibleName: root.screen ? root.screen.texts["Privacy Mode (Blank PC Screen)"] : ""
                        onClicked: root.controller.togglePrivacy()
                    }
                    RemoteHudButton {
                        objectName: "hudMonitor"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!root.screen && root.screen.showMonitorButton
                        palette: root.palette
                        icon: "display.2"
                        label: root.screen ? root.screen.monitorButtonLabel : ""
                        onClicked: root.screen.nextMonitor()
                    }
                    RemoteHudButton {
                        objectName: "hudZoomReset"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!root.screen && root.screen.showZoomResetButton
                        palette: root.palette
                        icon: "arrow.up.left.and.arrow.down.right"
                        label: "1×"
                        accessibleName: root.screen ? root.screen.texts["Reset zoom"] : ""
                        active: true
                        onClicked: root.controller.resetZoom()
                    }
                    RemoteHudButton {
                        objectName: "hudSettings"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        icon: "slider.horizontal.3"
                        accessibleName: root.screen ? root.screen.texts["Remote Desktop Settings"] : ""
                        onClicked: root.screen.showSettings = true
                    }
                    RemoteHudButton {
                        objectName: "hudCollapse"
                        anchors.verticalCenter: parent.verticalCenter
                        palette: root.palette
                        icon: "chevron.up"
                        accessibleName: root.screen ? root.screen.texts["Hide controls"] : ""
                        onClicked: root.screen.hudCollapsed = true
                    }
                    // Close: lets go of every held PC mouse button while the link is still open,
                    // says goodbye, and closes the screen.
                    Item {
                        objectName: "hudClose"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30; height: 30
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: Qt.rgba(0.86, 0.15, 0.15, 0.82)
                        }
                        Text {
                            anchors.centerIn: parent
                            text: OrloKit.symbol("xmark")
                            font: OrloKit.font("symbol", 16, Font.Bold)
                            color: "white"
                        }
                        OrloPressable {
                            name: root.screen ? root.screen.texts["Close"] : ""
                            onActivated: root.screen.closeFromBar()
                        }
                    }
                }
            }
        }
    }
}
