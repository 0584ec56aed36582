import QtQuick
import QtQuick.Layouts
import Ovalin

// What goes with the next message, above the composer: the running video and file uploads with
// their cancel buttons, the staged file and video cards, and the staged pictures (tap to edit, the
// badge to remove). The sections and their order come from the extras controller.
Item {
    id: root

    property QtObject store: null
    property string lang: "en"
    property var palette: OrloKit.paletteFor("system")
    property QtObject extras: null
    property Item glassBackdrop: null
    signal editAttachment(string attachmentId)

    readonly property var sections: extras ? extras.stripSections : []
    function has(section) {
        return sections.indexOf(section) >= 0
    }

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 16

    component Symbol: Text {
        property string name
        property real size: 16
        text: OrloKit.symbol(name)
        font: OrloKit.font("symbol", size)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // A picture cropped to fill and clipped to a rounded rectangle. The software renderer draws no
    // mask, so there the corners stay square.
    component RoundedPicture: Image {
        id: picture
        property real radius: 0
        fillMode: Image.PreserveAspectCrop
        cache: false
        // Decoded at the size shown rather than the photo's own.
        sourceSize: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OrloRoundedCornerMask {
            radius: picture.radius
        }
    }

    component ProgressRow: OrloProgressRow {
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        labelColor: root.palette.textSecondary
        cancelText: root.extras ? root.extras.cancelUploadText : ""
        cancelColor: root.palette.accentRed
    }

    component Card: Rectangle {
        id: card
        property string title
        property string meta
        default property alias tile: tileHolder.data
        signal remove()
        Layout.fillWidth: true
        implicitHeight: cardRow.implicitHeight + 8
        radius: 10
        color: root.palette.bgElevated
        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 10
            Item {
                id: tileHolder
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: card.title
                    font: OrloKit.font("system", 12, Font.DemiBold)
                    color: root.palette.textPrimary
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: card.meta
                    font: OrloKit.font("system", 11)
                    color: root.palette.textMuted
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Symbol {
                objectName: card.objectName + "Remove"
                name: "xmark.circle.fill"
                size: 17 * 1.25
                color: root.palette.textMuted
                OrloPressable {
                    name: OrloKit.tf("a11y_remove_attachment_fmt", root.lang, [card.title])
                    anchors.margins: -6
                    onActivated: card.remove()
                }
            }
        }
    }

    OrloGlassModifier {
        anchors.fill: parent
        preset: "stagedAttachmentsStrip"
        palette: root.palette
        backdrop: root.glassBackdrop
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        ProgressRow {
            objectName: "videoProgressRow"
            visible: root.has("videoProgress")
            tint: root.palette.accentBlue
            indeterminate: root.extras ? root.extras.videoProgressIndeterminate : false
            value: root.extras ? root.extras.videoProgressValue : 0
            label: root.extras ? root.extras.videoProgressLabel : ""
            onCancel: root.extras.cancelVideoUpload()
        }
        ProgressRow {
            objectName: "fileProgressRow"
            visible: root.has("fileProgress")
            tint: root.palette.accentCyan
            value: root.extras ? root.extras.fileProgressValue : 0
            label: root.extras ? root.extras.fileProgressLabel : ""
            onCancel: root.extras.cancelFileUpload()
        }
        Card {
            objectName: "fileCard"
            visible: root.has("fileCard")
            title: root.extras ? root.extras.fileName : ""
            meta: root.extras ? root.extras.fileMeta : ""
            onRemove: root.extras.removeFile()
            Rectangle {
                width: 42
                height: 38
                radius: 8
                color: Qt.alpha(root.palette.accentCyan, 0.16)
                Symbol {
                    anchors.centerIn: parent
                    name: "doc.fill"
                    size: 15 * 1.25
                    color: root.palette.accentCyan
                }
            }
        }
        Card {
            objectName: "videoCard"
            visible: root.has("videoCard")
            title: root.extras ? root.extras.videoName : ""
            meta: root.extras ? root.extras.videoMeta : ""
            onRemove: root.extras.removeVideo()
            Rectangle {
                id: videoTile
                readonly property string thumbnail: root.extras ? root.extras.videoThumbnail : ""
                width: 50
                height: 38
                radius: 8
                color: root.palette.bgElevated
                Symbol {
                    anchors.centerIn: parent
                    visible: videoTile.thumbnail.length === 0
                    name: "video.fill"
                    size: 14 * 1.25
                    color: root.palette.accentBlue
                }
                RoundedPicture {
                    objectName: "videoThumbnail"
                    anchors.fill: parent
                    visible: videoTile.thumbnail.length > 0
                    source: videoTile.thumbnail
                    radius: 8
                }
            }
        }
        RowLayout {
            objectName: "imageHeader"
            visible: root.has("imageHeader")
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Text {
                Layout.fillWidth: true
                text: root.extras ? root.extras.imageHeader : ""
                font: OrloKit.font("system", 11, Font.DemiBold)
                color: root.palette.textMuted
                textFormat: Text.PlainText
            }
        }
        ListView {
            id: tray
            objectName: "imageTray"
            visible: root.has("imageTray")
            Layout.fillWidth: true
            Layout.preferredHeight: 66
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.store ? root.store.pendingAttachmentsModel : null
            delegate: Item {
                id: cell
                required property string attachmentId
                required property int index
                required property string image
                objectName: "stagedImage_" + attachmentId
                // The picture with room for the remove badge: 4 above and 4 at the trailing side.
                width: 66
                height: 66

                // The picture: tap to edit.
                Item {
                    objectName: "stagedImageEdit_" + cell.attachmentId
                    x: 0
                    y: 4
                    width: 62
                    height: 62
                    RoundedPicture {
                        anchors.fill: parent
                        source: cell.image
                        radius: 12
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: 1
                        border.color: root.palette.borderSubtle
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 3
                        width: 9 * 1.25 + 8
                        height: width
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 0.65)
                        Symbol {
                            anchors.centerIn: parent
                            name: "pencil"
                            size: 9 * 1.25
                            color: "white"
                        }
                    }
                    OrloPressable {
                        name: OrloKit.tf("a11y_edit_image_fmt", root.lang, [cell.index + 1])
                        onActivated: {
                            root.extras.imageChosen()
                            root.editAttachment(cell.attachmentId)
                        }
                    }
                }
                // The remove badge: 4 right and 4 up from the picture's top-right corner.
                Rectangle {
                    objectName: "stagedImageRemove_" + cell.attachmentId
                    x: 66 - 18
                    y: 0
                    width: 18
                    height: 18
                    radius: 9
                    color: Qt.rgba(0, 0, 0, 0.75)
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 9 * 1.25
                        color: "white"
                    }
                    OrloPressable {
                        name: OrloKit.tf("a11y_remove_image_fmt", root.lang, [cell.index + 1])
                        anchors.margins: -4
                        onActivated: root.extras.removeImage(cell.attachmentId)
                    }
                }
            }
        }
    }
}
