import QtQuick
import Ovalin

// One file of a message: its name, size and state (being sent, downloading, ready to share, tap to
// save). A tap downloads it if needed and hands it to the share sheet.
Item {
    id: root

    property var file
    property QtObject store: null
    property var palette
    property string lang: "en"

    signal shareRequested(var file)

    readonly property var card: (root.store && root.file)
        ? OrloChatLogic.fileCard(root.file, root.store.downloadingFileIds, root.store.downloadedFileUrls, root.lang)
        : ({})
    readonly property bool isDark: root.palette ? root.palette.isDark : false

    implicitWidth: 260
    implicitHeight: 54

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.isDark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"
    }

    Row {
        id: label
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 20
        spacing: 10

        Rectangle {
            id: iconTile
            width: 38
            height: 38
            radius: 10
            color: root.palette ? OrloChatLogic.withAlpha(root.palette.accentCyan, root.isDark ? 0.2 : 0.14) : "transparent"
            Loader {
                anchors.centerIn: parent
                active: !!root.card.isDownloading
                source: OrloChatLogic.moduleViewUrl("OrloBusySpinner")
                scale: 0.75
            }
            Text {
                anchors.centerIn: parent
                visible: !root.card.isDownloading
                text: OrloKit.symbol("doc.fill")
                font: OrloKit.font("symbol", 18)
                color: root.palette ? root.palette.accentCyan : "teal"
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: label.width - iconTile.width - label.spacing - (trailing.visible ? trailing.width + label.spacing + 4 : 0)
            spacing: 2
            Text {
                objectName: "fileName"
                width: parent.width
                text: root.file ? root.file.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: OrloKit.font("system", 13, Font.DemiBold)
                color: root.palette ? root.palette.textPrimary : "black"
            }
            Text {
                objectName: "fileStatus"
                width: parent.width
                text: (root.card.sizeText || "") + " · " + (root.card.statusText || "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrloKit.font("system", 11)
                color: root.palette ? root.palette.textMuted : "gray"
            }
        }
    }
    Text {
        id: trailing
        objectName: "fileTrailingIcon"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: !!root.card.trailingIcon
        text: root.card.trailingIcon ? OrloKit.symbol(root.card.trailingIcon) : ""
        font: OrloKit.font("symbol", 19)
        color: root.palette ? root.palette.accentBlue : "blue"
    }

    // The card itself is the control for the keyboard and a screen reader (a pressing area over it
    // would take the tap from the bubble's own handlers).
    signal activated()
    onActivated: if (root.card.tappable) root.shareRequested(root.file)
    activeFocusOnTab: true
    // Read as one button: the file's name, size and state; pressing it does what a tap does.
    Accessible.role: Accessible.Button
    Accessible.name: [root.file ? root.file.name : "", root.card.sizeText || "", root.card.statusText || ""]
                     .filter(part => part.length > 0).join(", ")
    Accessible.focusable: true
    Accessible.focused: root.activeFocus
    Accessible.onPressAction: root.activated()
    Keys.onPressed: event => {
        if (OrloKit.takePressKey(event))
            root.activated()
    }
    onActiveFocusChanged: OrloKit.focusRing(root, activeFocus)

    TapHandler {
        // Files still being sent or already downloading ignore taps, without feedback.
        onTapped: root.activated()
    }
}
