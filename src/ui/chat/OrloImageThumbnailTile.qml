import QtQuick
import Ovalin

// One image of a message: the picture from the store's image cache, cropped to fill the tile, or a
// spinner while it is on its way. Showing the tile asks the store for it; a tap opens the preview when
// it is there and asks again when it is not.
Item {
    id: root

    property string imageId: ""
    property QtObject store: null
    property var palette
    property string lang: "en"

    signal previewRequested(string imageId)

    readonly property bool cached: !!root.store && root.store.imageCacheIds.indexOf(root.imageId) >= 0

    Component.onCompleted: if (root.store) root.store.fetchImageIfNeeded(root.imageId)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        color: root.palette ? root.palette.cardSoftBg : "#EFEFF4"
        clip: true

        Image {
            id: picture
            objectName: "imageTilePicture"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
            cache: false
            smooth: true
            // Decoded for the tile, not at the photo's own size: a few megapixels each would otherwise
            // stay in memory for every tile of a long conversation.
            sourceSize: Qt.size(Math.ceil(root.width * Screen.devicePixelRatio),
                                Math.ceil(root.height * Screen.devicePixelRatio))
            source: root.cached ? OrloChatLogic.imageSource(root.imageId) : ""
            visible: status === Image.Ready
            // Round corners where the renderer draws effects; elsewhere the frame's clip stands in.
            layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: OrloRoundedCornerMask {
                radius: frame.radius
            }
        }
        Loader {
            objectName: "imageTileSpinner"
            anchors.centerIn: parent
            active: !picture.visible
            source: OrloChatLogic.moduleViewUrl("OrloBusySpinner")
            scale: 0.8
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: root.palette ? root.palette.borderSubtle : "gray"
    }
    // The tile itself is the control for the keyboard and a screen reader: an area laid over it would
    // take the press from the bubble's own handlers (its long press, the feed's taps).
    signal activated()
    onActivated: {
        if (root.cached) {
            OrloKit.lightImpact()
            root.previewRequested(root.imageId)
        } else if (root.store) {
            root.store.fetchImageIfNeeded(root.imageId)
        }
    }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: OrloKit.t("a11y_image", root.lang)
    Accessible.focusable: true
    Accessible.focused: root.activeFocus
    Accessible.onPressAction: root.activated()
    Keys.onPressed: event => {
        if (OrloKit.takePressKey(event))
            root.activated()
    }
    onActiveFocusChanged: OrloKit.focusRing(root, activeFocus)

    TapHandler {
        onTapped: root.activated()
    }
}
