import QtQuick
import Ovalin

// A layer's effect that keeps the layer's picture inside a rounded rectangle of the item's size (round
// corners for a picture or a card). It draws straight from the layer's own texture: no second texture
// holds a mask.
ShaderEffect {
    // The layer's picture, given by the layer.
    property var source
    // The corners' radius, in item units; capped at half the shorter side.
    property real radius: 0

    readonly property size maskSize: Qt.size(width, height)
    readonly property real cornerRadius: Math.max(0, Math.min(radius, width / 2, height / 2))
    readonly property real pixelRatio: Screen.devicePixelRatio

    fragmentShader: "qrc:/qt/qml/Ovalin/shaders/OrloRoundedCornerMask.frag.qsb"
}
