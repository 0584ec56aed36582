import QtQuick
import Ovalin

// The round "scroll to latest" button, with a dot while new content arrived further down.
Item {
    id: root

    property var palette
    property string lang: "en"
    property bool hasUnread: false
    readonly property bool isDark: root.palette ? root.palette.isDark : false

    signal pressed()

    implicitWidth: 38
    implicitHeight: 38

    Repeater {
        model: 4
        delegate: Rectangle {
            required property int index
            x: -index * 1.5
            y: 4 - index * 1.5 + index
            width: root.width + index * 3
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, (root.isDark ? 0.42 : 0.14) / 5)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.palette ? OrloChatLogic.withAlpha(root.palette.bgCard, root.isDark ? 0.92 : 0.96) : "white"
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"
    }
    Text {
        anchors.centerIn: parent
        text: OrloKit.symbol("chevron.down")
        font: OrloKit.font("symbol", 22)
        color: root.palette ? root.palette.textPrimary : "black"
    }
    Rectangle {
        objectName: "unreadBadge"
        visible: root.hasUnread
        width: 8 + 2.8
        height: width
        radius: width / 2
        x: root.width - width - 2 + 1.4
        y: 2 - 1.4
        color: root.palette ? root.palette.accentBlue : "blue"
        border.width: 1.4
        border.color: root.palette ? root.palette.bgCard : "white"
    }
    // It floats over the feed: the press is its own, so the row under it (a Reply button, say) never
    // sees the tap too.
    OrloPressable {
        name: OrloKit.t("Scroll to latest", root.lang)
        onActivated: root.pressed()
    }
}
