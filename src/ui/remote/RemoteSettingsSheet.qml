import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The stream settings: picture size, frame rate, bit rate, codec, sound, privacy, which display is
// streamed and a fresh keyframe. Every choice is written into the session at once and sent to the
// PC; the sheet shows what the session holds. Always in the dark look of the remote screen.
Item {
    id: root

    property OrloRemoteDesktopModel screen
    property var palette
    readonly property var controller: screen ? screen.controller : null
    readonly property bool shown: !!screen && screen.showSettings
    readonly property color accent: palette ? palette.accentBlue : "#E89B5B"
    readonly property color groupBg: "#1C1C1E"
    readonly property color secondary: Qt.rgba(0.92, 0.92, 0.96, 0.6)
    readonly property color chipIdle: Qt.rgba(0.92, 0.92, 0.96, 0.6 * 0.16)

    visible: shown || panel.y < height
    enabled: shown

    // Escape is the desktop's own dismissal of the sheet. A shortcut, so that it reaches the sheet
    // whatever holds the keys (the keyboard bridge would send it to the PC as a key).
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: root.shown
        onActivated: root.screen.showSettings = false
    }

    // Scrim: a tap outside closes the sheet, as the system's own dismissal would.
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: root.shown ? 0.45 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        TapHandler {
            // Not a control: Escape and the sheet's Done close it for the keyboard.
            readonly property bool pointerOnly: true
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: root.screen.showSettings = false
        }
    }

    Rectangle {
        id: panel
        objectName: "remoteSettingsPanel"
        width: parent.width
        height: Math.min(parent.height - 44, form.contentHeight + navBar.height + 24)
        y: root.shown ? parent.height - height : parent.height
        Behavior on y { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
        radius: 14
        color: "#000000"
        // Square off the bottom corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 14; color: parent.color }
        // Touches on the sheet stay on the sheet.
        MouseArea { anchors.fill: parent }

        Item {
            id: navBar
            width: parent.width
            height: 52
            Text {
                anchors.centerIn: parent
                text: root.screen ? root.screen.texts["Remote Desktop Settings"] : ""
                font: OrloKit.font("system", 16, Font.DemiBold)
                color: "white"
            }
            // "Done". A tap handler on the text, over the sheet's catch-all mouse area, never fired
            // although the text lay topmost under the finger; a mouse area takes the press itself.
            Item {
                objectName: "settingsDone"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: doneText.implicitWidth + 16
                height: parent.height
                Text {
                    id: doneText
                    anchors.centerIn: parent
                    text: root.screen ? root.screen.texts["Done"] : ""
                    font: OrloKit.font("system", 16, Font.DemiBold)
                    color: root.accent
                }
                OrloPressable {
                    name: doneText.text
                    onActivated: root.screen.showSettings = false
                }
            }
        }

        Flickable {
            id: form
            anchors.top: navBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: sections.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: sections
                x: 16
                width: form.width - 32
                spacing: 22

                // ---- Resolution ----
                Column {
                    width: parent.width
                    spacing: 6
                    SectionHeader { text: root.screen ? root.screen.texts["Resolution"] : "" }
                    Group {
                        Flickable {
                            width: parent.width
                            height: presetRow.implicitHeight + 8
                            contentWidth: presetRow.implicitWidth
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            Row {
                                id: presetRow
                                y: 4
                                spacing: 8
                                Repeater {
                                    model: root.screen ? root.screen.presetChips : []
                                    Chip {
                                        required property var modelData
                                        objectName: "preset_" + modelData.raw
                                        text: modelData.label
                                        selected: modelData.selected
                                        capsule: true
                                        onClicked: root.controller.chooseResPresetRaw(modelData.raw)
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- Frame rate ----
                Column {
                    width: parent.width
                    spacing: 6
                    SectionHeader { text: root.screen ? root.screen.texts["Frame Rate (FPS)"] : "" }
                    Group {
                        WideChipRow {
                            model: root.screen ? root.screen.fpsChips : []
                            prefix: "fps_"
                            onPicked: value => root.controller.chooseFps(value)
                        }
                    }
                }

                // ---- Bit rate ----
                Column {
                    width: parent.width
                    spacing: 6
                    SectionHeader { text: root.screen ? root.screen.texts["Video Bitrate (Mbps)"] : "" }
                    Group {
                        WideChipRow {
                            model: root.screen ? root.screen.bitrateChips : []
                            prefix: "bitrate_"
                            onPicked: value => root.controller.chooseBitrate(value)
                        }
                    }
                }

                // ---- Codec and sound ----
                Column {
                    width: parent.width
                    spacing: 6
                    SectionHeader { text: root.screen ? root.screen.texts["Codec & Audio"] : "" }
                    Group {
                        WideChipRow {
                            model: root.screen ? root.screen.codecChips : []
                            prefix: "codec_"
                            spacing: 10
                            bold: true
                            onPicked: value => root.controller.chooseCodec(value)
                        }
                        SwitchRow {
                            switchName: "audioSwitch"
                            text: root.screen ? root.screen.texts["Stream PC Audio"] : ""
                            on: !!root.controller && root.controller.audioEnabled
                            onToggled: root.controller.toggleAudio()
                        }
                        SwitchRow {
                            switchName: "privacySwitch"
                            text: root.screen ? root.screen.texts["Privacy Mode (Blank PC Screen)"] : ""
                            on: !!root.controller && root.controller.privacyEnabled
                            onToggled: root.controller.togglePrivacy()
                        }
                    }
                }

                // ---- Display ----
                Column {
                    width: parent.width
                    spacing: 6
                    visible: !!root.screen && root.screen.showMonitorSection
                    SectionHeader { text: root.screen ? root.screen.texts["Select PC Display"] : "" }
                    Group {
                        Repeater {
                            model: root.screen ? root.screen.monitorRows : []
                            Item {
                                required property var modelData
                                objectName: "monitor_" + modelData.index
                                width: parent.width
                                height: 40
                                Text {
                                    anchors.left: parent.left
                                    anchors.right: check.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    elide: Text.ElideRight
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    font: OrloKit.font("system", 15)
                                    color: "white"
                                }
                                Text {
                                    id: check
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: modelData.active
                                    text: OrloKit.symbol("checkmark.circle.fill")
                                    font: OrloKit.font("symbol", 20)
                                    color: root.accent
                                }
                                OrloPressable {
                                    name: modelData.text
                                    role: Accessible.RadioButton
                                    checkable: true
                                    checked: modelData.active
                                    onActivated: root.screen.chooseMonitorFromSheet(modelData.index)
                                }
                            }
                        }
                    }
                }

                // ---- Keyframe ----
                Group {
                    Item {
                        objectName: "refreshKeyframe"
                        width: parent.width
                        height: 40
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol("arrow.clockwise")
                                font: OrloKit.font("symbol", 18)
                                color: root.accent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.screen ? root.screen.texts["Refresh Video Frame (IDR)"] : ""
                                font: OrloKit.font("system", 15)
                                color: root.accent
                            }
                        }
                        OrloPressable {
                            name: root.screen ? root.screen.texts["Refresh Video Frame (IDR)"] : ""
                            onActivated: root.screen.refreshKeyframeFromSheet()
                        }
                    }
                }
            }
        }
    }

    component SectionHeader: Text {
        leftPadding: 16
        font: OrloKit.font("system", 12.5)
        color: root.secondary
    }

    component Group: Rectangle {
        default property alias content: inner.data
        width: parent.width
        height: inner.implicitHeight + 20
        radius: 10
        color: root.groupBg
        Column {
            id: inner
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 8
        }
    }

    component Chip: Item {
        id: chip
        property string text
        property bool selected
        property bool capsule: false
        property bool bold: false
        signal clicked()
        implicitWidth: label.implicitWidth + 24
        implicitHeight: label.implicitHeight + (capsule ? 14 : 16)
        Rectangle {
            anchors.fill: parent
            radius: chip.capsule ? height / 2 : 10
            color: chip.selected ? root.accent : root.chipIdle
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: chip.text
            textFormat: Text.PlainText
            font: OrloKit.font("system", 13, chip.bold ? Font.Bold : Font.DemiBold)
            color: "white"
        }
        OrloPressable {
            name: chip.text
            role: Accessible.RadioButton
            checkable: true
            checked: chip.selected
            onActivated: chip.clicked()
        }
    }

    component WideChipRow: Row {
        id: wide
        property var model
        property string prefix
        property bool bold: false
        signal picked(var value)
        width: parent.width
        spacing: 8
        Repeater {
            id: wideRepeater
            model: wide.model
            Chip {
                required property var modelData
                objectName: wide.prefix + modelData.value
                width: (wide.width - wide.spacing * (wideRepeater.count - 1)) / Math.max(1, wideRepeater.count)
                text: modelData.label
                selected: modelData.selected
                bold: wide.bold
                onClicked: wide.picked(modelData.value)
            }
        }
    }

    component SwitchRow: Item {
        id: row
        property string text
        property bool on
        property string switchName
        signal toggled()
        width: parent.width
        height: 40
        Text {
            anchors.left: parent.left
            anchors.right: toggleSwitch.left
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            text: row.text
            font: OrloKit.font("system", 15)
            color: "white"
        }
        // The switch only asks; it shows the session's value again right after.
        Switch {
            id: toggleSwitch
            objectName: row.switchName
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: row.on
            Accessible.name: row.text
            onToggled: {
                row.toggled()
                checked = Qt.binding(() => row.on)
            }
            indicator: Rectangle {
                implicitWidth: 51
                implicitHeight: 31
                radius: height / 2
                color: toggleSwitch.checked ? "#34C759" : Qt.rgba(0.47, 0.47, 0.5, 0.32)
                border.width: toggleSwitch.visualFocus ? 2 : 0
                border.color: root.accent
                Rectangle {
                    x: toggleSwitch.checked ? parent.width - width - 2 : 2
                    y: 2
                    width: 27; height: 27; radius: 13.5
                    color: "white"
                    Behavior on x { NumberAnimation { duration: 150 } }
                }
            }
        }
    }
}
