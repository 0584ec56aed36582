import QtQuick

// A layer's effect that keeps the layer's picture only where maskSource is opaque (a rounded
// rectangle for round corners). maskSource is an item in the same scene, usually hidden.
ShaderEffect {
    id: root

    // The layer's picture, given by the layer.
    property var source
    // The item whose opacity cuts the picture.
    property Item maskSource: null

    property Item maskTexture: maskShot
    ShaderEffectSource {
        id: maskShot
        sourceItem: root.maskSource
        smooth: true
        visible: false
    }
    fragmentShader: "qrc:/qt/qml/Ovalin/shaders/OrloOpacityMask.frag.qsb"
}
