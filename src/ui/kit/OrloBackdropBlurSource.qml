import QtQuick
import Ovalin

// One blurred picture of an item (the conversation) that every glass surface over it shares: the item
// is drawn at half its size and halved again and again, once a frame, and each OrloBackdropBlur given
// this as its backdrop mixes those halvings at its own pixels. The blur keeps nothing finer than the
// reduction, so the picture looks the same as a full-size one, for a quarter of the pixels and one
// blur instead of one per surface. The mix is not drawn into a picture of its own: each drawing into a
// texture is a pass of its own, and on a processor-drawn OpenGL a pass costs more than the mix does at
// the few pixels the glass covers.
// Nothing is drawn or blurred while no surface shows it (no user, or effects do not draw).
Item {
    id: root

    // Tells OrloBackdropBlur that this is a shared picture rather than a plain item behind it.
    readonly property bool sharedBackdropBlur: true
    // The item blurred; it must not contain the glass that shows it.
    property Item sourceItem: null
    // The blur's radius in the item's own pixels.
    property real radius: 32
    // How many surfaces show the picture now (OrloBackdropBlur counts itself in and out).
    property int users: 0
    // False holds the picture back: the screen keeps it so until its first frame is on screen, so that
    // building the blur's passes does not hold that frame up (the surfaces lay their plain underlay
    // meanwhile).
    property bool ready: true

    readonly property real reduction: 0.5
    readonly property bool active: ready && users > 0 && sourceItem !== null && sourceItem.width > 0
                                   && sourceItem.height > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                                   && GraphicsInfo.api !== GraphicsInfo.Unknown
    // The blurred picture, null while inactive: five textures covering the whole of sourceItem
    // (source1 ... source5) and the weights to mix them by (weight1 ... weight5).
    readonly property Item picture: loader.item

    // The blur: the item drawn at the reduced size, then halved again and again, each halving
    // blurring a little (OrloBlurStep); a surface mixes five successive halvings by the weights the
    // radius gives them. Only the halvings the mix uses are drawn.
    component Step: ShaderEffect {
        property Item source: null
        readonly property real xStep: 1 / width
        readonly property real yStep: 1 / height
        visible: false
        vertexShader: "qrc:/qt/qml/Ovalin/shaders/OrloBlurStep.vert.qsb"
        fragmentShader: "qrc:/qt/qml/Ovalin/shaders/OrloBlurStep.frag.qsb"
    }
    component Level: ShaderEffectSource {
        live: true
        smooth: true
        visible: false
    }

    Loader {
        id: loader
        active: root.active
        sourceComponent: Item {
            id: chain
            readonly property real w: Math.max(1, Math.ceil(root.sourceItem.width * root.reduction))
            readonly property real h: Math.max(1, Math.ceil(root.sourceItem.height * root.reduction))
            // The radius at the reduced size: one halving of the mix is the reduction done above, so
            // the mix is the one of the levels below those of the full-size radius.
            readonly property var mix: OrloKit.blurLevels(
                64 * Math.pow(Math.max(0, Math.sqrt(root.radius / 64) - 1 / 6), 2))
            readonly property var levels: [level1, level2, level3, level4, level5, level6]
            function level(k) {
                // A level the mix gives no weight is not drawn: its place takes one drawn anyway.
                return chain.mix.weights[k] > 0 ? chain.levels[chain.mix.first - 1 + k] : level1
            }

            // The item drawn straight at the reduced size (a texture is otherwise as large as what it
            // shows). Its steps count in whole multiples of 32, so that every halving below is whole.
            Level {
                id: level1
                width: Math.ceil(chain.w / 32) * 32
                height: Math.ceil(chain.h / 32) * 32
                textureSize: Qt.size(chain.w, chain.h)
                sourceItem: root.sourceItem
            }
            Step { id: step1; source: level1; width: level2.width; height: level2.height }
            Level { id: level2; width: level1.width / 2; height: level1.height / 2; sourceItem: step1 }
            Step { id: step2; source: level2; width: level3.width; height: level3.height }
            Level { id: level3; width: level2.width / 2; height: level2.height / 2; sourceItem: step2 }
            Step { id: step3; source: level3; width: level4.width; height: level4.height }
            Level { id: level4; width: level3.width / 2; height: level3.height / 2; sourceItem: step3 }
            Step { id: step4; source: level4; width: level5.width; height: level5.height }
            Level { id: level5; width: level4.width / 2; height: level4.height / 2; sourceItem: step4 }
            Step { id: step5; source: level5; width: level6.width; height: level6.height }
            Level { id: level6; width: level5.width / 2; height: level5.height / 2; sourceItem: step5 }

            // What the surfaces mix.
            readonly property Item source1: chain.level(0)
            readonly property Item source2: chain.level(1)
            readonly property Item source3: chain.level(2)
            readonly property Item source4: chain.level(3)
            readonly property Item source5: chain.level(4)
            readonly property real weight1: chain.mix.weights[0]
            readonly property real weight2: chain.mix.weights[1]
            readonly property real weight3: chain.mix.weights[2]
            readonly property real weight4: chain.mix.weights[3]
            readonly property real weight5: chain.mix.weights[4]
        }
    }
}
