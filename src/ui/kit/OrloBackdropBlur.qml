import QtQuick

// What lies behind this item, blurred, cut to a rounded outline over the screen's background. The
// blurred picture comes from an OrloBackdropBlurSource given as `backdrop` (shared by every surface
// over the same item: one picture a frame, however many surfaces); given a plain item, a picture of
// that item is made for this surface alone. The software renderer draws no effects, so there `active`
// is false and the owner lays a plain tint instead; nothing is built while hidden or without a backdrop.
Item {
    id: root

    // An OrloBackdropBlurSource, or an item behind this one that does not contain it.
    property Item backdrop: null
    // The blur's radius where this surface makes its own picture (a shared one has its own).
    property real radius: 32
    // The outline: a rounded rectangle of this corner radius (half the shorter side for capsules).
    property real cornerRadius: 0
    // Circles are squares of the shorter side, centred.
    property bool circle: false
    // What the backdrop stands on (the screen's background): laid under the blurred picture, so that
    // parts of the backdrop with nothing drawn (between rows, around letters) do not let the sharp
    // content behind show through.
    property color underlay: "transparent"

    readonly property bool active: root.backdrop !== null && root.visible && root.width > 0 && root.height > 0
                                   && GraphicsInfo.api !== GraphicsInfo.Software
                                   && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property bool shared: root.backdrop !== null && root.backdrop.sharedBackdropBlur === true
    readonly property Item source: !root.active ? null : (root.shared ? root.backdrop : ownSource.item)

    // Counted in with the picture while showing it, so the picture is made only while someone shows it.
    property Item countedIn: null
    function recount() {
        const want = root.source
        if (want === root.countedIn)
            return
        if (root.countedIn)
            root.countedIn.users -= 1
        root.countedIn = want
        if (want)
            want.users += 1
    }
    onSourceChanged: recount()
    Component.onCompleted: recount()
    Component.onDestruction: {
        if (root.countedIn)
            root.countedIn.users -= 1
        root.countedIn = null
    }

    Loader {
        id: ownSource
        active: root.active && !root.shared
        sourceComponent: OrloBackdropBlurSource {
            sourceItem: root.backdrop
            radius: root.radius
        }
    }

    // Until the picture is made (a shared one waits for the screen's first frame), the outline shows
    // the underlay alone: nothing sharp shows through, and over the plain background it looks the same.
    Rectangle {
        objectName: "backdropBlurPending"
        readonly property real side: Math.min(root.width, root.height)
        visible: !!root.source && !root.source.picture
        x: root.circle ? (root.width - side) / 2 : 0
        y: root.circle ? (root.height - side) / 2 : 0
        width: root.circle ? side : root.width
        height: root.circle ? side : root.height
        radius: root.circle ? side / 2 : Math.min(root.cornerRadius, side / 2)
        color: root.underlay
    }

    Loader {
        anchors.fill: parent
        active: !!root.source && !!root.source.picture
        sourceComponent: ShaderEffect {
            id: glass
            objectName: "backdropBlurOutput"
            readonly property Item picture: root.source ? root.source.sourceItem : null
            // The picture's halvings and their weights, mixed here at the surface's own pixels.
            readonly property Item blur: root.source ? root.source.picture : null
            property var source1: glass.blur ? glass.blur.source1 : null
            property var source2: glass.blur ? glass.blur.source2 : null
            property var source3: glass.blur ? glass.blur.source3 : null
            property var source4: glass.blur ? glass.blur.source4 : null
            property var source5: glass.blur ? glass.blur.source5 : null
            property real weight1: glass.blur ? glass.blur.weight1 : 0
            property real weight2: glass.blur ? glass.blur.weight2 : 0
            property real weight3: glass.blur ? glass.blur.weight3 : 0
            property real weight4: glass.blur ? glass.blur.weight4 : 0
            property real weight5: glass.blur ? glass.blur.weight5 : 0
            // Where this surface lies in the picture, 0..1; looked up again at every frame, since
            // layouts, scrolling and the drawer's slide move it without telling a binding.
            property rect sourceRect: Qt.rect(0, 0, 1, 1)
            readonly property real side: Math.min(root.width, root.height)
            readonly property rect outline: root.circle
                                            ? Qt.rect((root.width - side) / 2, (root.height - side) / 2, side, side)
                                            : Qt.rect(0, 0, root.width, root.height)
            readonly property color underlay: root.underlay
            readonly property size itemSize: Qt.size(root.width, root.height)
            readonly property real cornerRadius: root.circle ? side / 2 : Math.min(root.cornerRadius, side / 2)
            vertexShader: "qrc:/qt/qml/Ovalin/shaders/OrloBackdropBlur.vert.qsb"
            fragmentShader: "qrc:/qt/qml/Ovalin/shaders/OrloBackdropBlur.frag.qsb"

            function track() {
                if (!glass.picture || glass.picture.width <= 0 || glass.picture.height <= 0)
                    return
                const r = root.mapToItem(glass.picture, 0, 0, root.width, root.height)
                const w = glass.picture.width
                const h = glass.picture.height
                const n = Qt.rect(r.x / w, r.y / h, r.width / w, r.height / h)
                const s = glass.sourceRect
                if (n.x !== s.x || n.y !== s.y || n.width !== s.width || n.height !== s.height)
                    glass.sourceRect = n
            }
            Component.onCompleted: track()
            onPictureChanged: track()
            Connections {
                target: root.Window.window
                function onAfterAnimating() { glass.track() }
            }
        }
    }
}
