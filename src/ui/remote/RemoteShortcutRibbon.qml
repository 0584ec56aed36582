import QtQuick
import Ovalin

// The keyboard toggle and a scrolling row of key-combination buttons.
Item {
    id: root

    property OrloRemoteDesktopModel screen
    property var palette
    readonly property bool keyboardShown: !!screen && screen.showKeyboard

    implicitHeight: toggle.height

    Item {
        id: toggle
        objectName: "ribbonKeyboardToggle"
        width: toggleRow.implicitWidth + 22
        height: toggleRow.implicitHeight + 14
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: root.keyboardShown ? (root.palette ? root.palette.accentBlue : "#E89B5B")
                                      : (root.palette ? root.palette.bgElevated : "#1C1C1E")
            border.color: Qt.rgba(1, 1, 1, 0.28)
            border.width: 1
        }
        Row {
            id: toggleRow
            anchors.centerIn: parent
            spacing: 5
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol(root.keyboardShown ? "keyboard.chevron.compact.down" : "keyboard")
                font: OrloKit.font("symbol", 15)
                color: root.keyboardShown ? "black" : "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.screen ? root.screen.texts[root.keyboardShown ? "Hide KB" : "Show KB"] : ""
                font: OrloKit.font("system", 12, Font.Bold)
                color: root.keyboardShown ? "black" : "white"
            }
        }
        OrloPressable {
            name: root.screen ? root.screen.texts[root.keyboardShown ? "Hide KB" : "Show KB"] : ""
            onActivated: root.screen.toggleKeyboard()
        }
    }

    Flickable {
        anchors.left: toggle.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        height: toggle.height
        contentWidth: keys.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: keys
            spacing: 7
            Repeater {
                model: root.screen ? root.screen.shortcutItems : []
                Item {
                    required property var modelData
                    objectName: "shortcut_" + modelData.combo
                    width: keyText.implicitWidth + 22
                    height: toggle.height
                    Rectangle {
                        anchors.fill: parent
                        radius: 9
                        color: Qt.rgba(0, 0, 0, 0.76)
                        border.color: Qt.rgba(1, 1, 1, 0.22)
                        border.width: 1
                    }
                    Text {
                        id: keyText
                        anchors.centerIn: parent
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: OrloKit.font("DejaVu Sans Mono", 12, Font.DemiBold)
                        color: "white"
                    }
                    OrloPressable {
                        name: modelData.label
                        onActivated: root.screen.sendShortcut(modelData.combo)
                    }
                }
            }
        }
    }
}
