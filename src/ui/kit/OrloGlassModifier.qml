import QtQuick
import Qt5Compat.GraphicalEffects
import Ovalin

// The glass look behind one content item: blur material, tinted gradient fill, a gradient rim inside
// the outline (so the view never grows) and a drop shadow straight down. Pick a named surface with
// `preset` or give shape and numbers. The content is the child item; the glass takes its implicit
// size unless sized by the layout.
//
//   OrloGlassModifier {
//       preset: "headerCircleButton"; palette: root.palette
//       Text { anchors.centerIn: parent; ... }        // content
//   }
//
// Only the blur of what lies behind is an effect: give `backdrop` (an item behind the glass that does
// not contain it) to blur it on OpenGL; elsewhere, and on the software renderer, a translucent fill
// stands in for it.
Item {
    id: root

    // Fields of the look, in order.
    property string shape: presetValues.shape !== undefined ? presetValues.shape : "capsule"
    property var palette
    property real tintOpacity: presetValues.tintOpacity !== undefined ? presetValues.tintOpacity : 0.06
    property real strokeWidth: presetValues.strokeWidth !== undefined ? presetValues.strokeWidth : 1
    property real shadowRadius: presetValues.shadowRadius !== undefined ? presetValues.shadowRadius : 10
    property real shadowY: presetValues.shadowY !== undefined ? presetValues.shadowY : 4
    property bool interactive: presetValues.interactive !== undefined ? presetValues.interactive : true

    // A named surface of the screens ("toast", "headerCircleButton", ..., "composerInput").
    property string preset: ""
    // Corner radius of a rounded rectangle (the composer's input sets its own).
    property real cornerRadius: presetValues.cornerRadius !== undefined ? presetValues.cornerRadius : 0
    // What lies behind the glass, for the real blur.
    property Item backdrop: null

    readonly property var presetValues: OrloKit.glassPreset(preset)
    readonly property bool dark: !!palette && palette.isDark
    readonly property bool blurred: backdrop !== null && GraphicsInfo.api !== GraphicsInfo.Software

    default property alias content: contentHolder.data

    implicitWidth: contentHolder.children.length > 0 ? contentHolder.children[0].implicitWidth : 0
    implicitHeight: contentHolder.children.length > 0 ? contentHolder.children[0].implicitHeight : 0

    OrloGlassPainter {
        id: shadowLayer
        objectName: "glassShadow"
        part: OrloGlassPainter.Shadow
        anchors.fill: parent
        anchors.margins: -bleed
        shape: root.shape
        cornerRadius: root.cornerRadius
        dark: root.dark
        tintOpacity: root.tintOpacity
        shadowRadius: root.shadowRadius
        shadowY: root.shadowY
    }

    Loader {
        anchors.fill: parent
        active: root.blurred
        sourceComponent: Item {
            id: blurLayer
            // The part of the backdrop under the glass. Layouts and scrolling move the glass without
            // telling a binding, so the rectangle is looked up again at every frame.
            function track() {
                if (!root.backdrop)
                    return
                const r = root.mapToItem(root.backdrop, 0, 0, root.width, root.height)
                if (r.x !== behind.sourceRect.x || r.y !== behind.sourceRect.y
                        || r.width !== behind.sourceRect.width || r.height !== behind.sourceRect.height)
                    behind.sourceRect = r
            }
            Component.onCompleted: track()
            Connections {
                target: root.Window.window
                function onAfterAnimating() { blurLayer.track() }
            }
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                sourceItem: root.backdrop
                live: true
                visible: false
            }
            FastBlur {
                id: blur
                anchors.fill: parent
                source: behind
                radius: 28
                visible: false
            }
            Item {
                id: mask
                anchors.fill: parent
                visible: false
                // Every shape in use is a rounded rectangle of some radius.
                Rectangle {
                    readonly property real side: Math.min(parent.width, parent.height)
                    anchors.centerIn: parent
                    width: root.shape === "circle" ? side : parent.width
                    height: root.shape === "circle" ? side : parent.height
                    radius: root.shape === "roundedRectangle" ? Math.min(root.cornerRadius, side / 2) : side / 2
                    color: "white"
                }
            }
            OpacityMask {
                anchors.fill: parent
                source: blur
                maskSource: mask
            }
        }
    }

    OrloGlassPainter {
        objectName: "glassFill"
        part: OrloGlassPainter.Fill
        anchors.fill: parent
        shape: root.shape
        cornerRadius: root.cornerRadius
        dark: root.dark
        tintOpacity: root.tintOpacity
        overRealBlur: root.blurred
    }

    Item {
        id: contentHolder
        objectName: "glassContent"
        anchors.fill: parent
    }

    OrloGlassPainter {
        objectName: "glassRim"
        part: OrloGlassPainter.Rim
        anchors.fill: parent
        shape: root.shape
        cornerRadius: root.cornerRadius
        dark: root.dark
        tintOpacity: root.tintOpacity
        strokeWidth: root.strokeWidth
    }
}
