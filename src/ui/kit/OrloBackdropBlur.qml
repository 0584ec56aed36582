import QtQuick
import Qt5Compat.GraphicalEffects

// What lies behind this item, blurred: only the part of `backdrop` under it (plus a margin, so the blur
// has something to spread at the edges) is rendered and blurred, cut to a rounded outline. The
// software renderer draws no effects, so there `active` is false and the owner lays a plain tint
// instead; nothing is built while hidden or without a backdrop.
Item {
    id: root

    // An item behind this one that does not contain it.
    property Item backdrop: null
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

    Loader {
        id: loader
        anchors.fill: parent
        active: root.active
        sourceComponent: Item {
            id: layer
            readonly property real margin: Math.ceil(root.radius)

            // Layouts and scrolling move this item without telling a binding: look the rectangle up
            // again at every frame.
            function track() {
                if (!root.backdrop)
                    return
                const r = root.mapToItem(root.backdrop, -layer.margin, -layer.margin,
                                         root.width + 2 * layer.margin, root.height + 2 * layer.margin)
                const s = behind.sourceRect
                if (r.x !== s.x || r.y !== s.y || r.width !== s.width || r.height !== s.height)
                    behind.sourceRect = r
            }
            Component.onCompleted: track()
            Connections {
                target: root.Window.window
                function onAfterAnimating() { layer.track() }
            }

            ShaderEffectSource {
                id: behind
                x: -layer.margin
                y: -layer.margin
                width: root.width + 2 * layer.margin
                height: root.height + 2 * layer.margin
                sourceItem: root.backdrop
                live: true
                visible: false
            }
            FastBlur {
                id: blur
                anchors.fill: behind
                source: behind
                radius: root.radius
                visible: false
            }
            Item {
                id: mask
                anchors.fill: behind
                visible: false
                Rectangle {
                    id: outline
                    readonly property real side: Math.min(root.width, root.height)
                    x: layer.margin + (root.circle ? (root.width - side) / 2 : 0)
                    y: layer.margin + (root.circle ? (root.height - side) / 2 : 0)
                    width: root.circle ? side : root.width
                    height: root.circle ? side : root.height
                    radius: root.circle ? side / 2 : Math.min(root.cornerRadius, side / 2)
                    color: "white"
                }
            }
            Rectangle {
                x: outline.x - layer.margin
                y: outline.y - layer.margin
                width: outline.width
                height: outline.height
                radius: outline.radius
                color: root.underlay
            }
            OpacityMask {
                objectName: "backdropBlurOutput"
                anchors.fill: behind
                source: blur
                maskSource: mask
            }
        }
    }
}
