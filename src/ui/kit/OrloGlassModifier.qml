import QtQuick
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
// Only the blur of what lies behind is an effect: give `backdrop` (an OrloBackdropBlurSource shared by
// the glass over the same item, or an item behind the glass that does not contain it) to blur the part
// of it under the glass where effects draw; on the software renderer
// a fill opaque enough that nothing behind can be read stands in for it.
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
    readonly property bool blurred: blurLayer.active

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

    OrloBackdropBlur {
        id: blurLayer
        objectName: "glassBlur"
        anchors.fill: parent
        backdrop: root.backdrop
        radius: 32
        circle: root.shape === "circle"
        underlay: root.palette ? root.palette.bgPrimary : "transparent"
        cornerRadius: root.shape === "roundedRectangle" ? root.cornerRadius : Math.min(width, height) / 2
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
