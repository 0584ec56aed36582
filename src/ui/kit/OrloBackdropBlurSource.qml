import QtQuick
import Qt5Compat.GraphicalEffects

// One blurred picture of an item (the conversation) that every glass surface over it shares: the item
// is drawn at half its size, blurred once, and each OrloBackdropBlur given this as its backdrop shows
// its own part of the picture. The blur keeps nothing finer than the reduction, so the picture looks the
// same as a full-size one, for a quarter of the pixels and one blur instead of one per surface.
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

    readonly property real reduction: 0.5
    readonly property bool active: users > 0 && sourceItem !== null && sourceItem.width > 0
                                   && sourceItem.height > 0 && GraphicsInfo.api !== GraphicsInfo.Software
                                   && GraphicsInfo.api !== GraphicsInfo.Unknown
    // The blurred picture, a texture covering the whole of sourceItem; null while inactive.
    readonly property Item texture: loader.item ? loader.item.output : null

    Loader {
        id: loader
        active: root.active
        sourceComponent: Item {
            property alias output: output
            readonly property real w: Math.max(1, Math.ceil(root.sourceItem.width * root.reduction))
            readonly property real h: Math.max(1, Math.ceil(root.sourceItem.height * root.reduction))

            ShaderEffectSource {
                id: shot
                width: parent.w
                height: parent.h
                sourceItem: root.sourceItem
                live: true
                smooth: true
                visible: false
            }
            FastBlur {
                id: blur
                width: parent.w
                height: parent.h
                source: shot
                // The blur picks its levels from the radius; one level of it is the halving done
                // above, so ask for the levels one below those of the full-size radius.
                radius: 64 * Math.pow(Math.max(0, Math.sqrt(root.radius / 64) - 1 / 6), 2)
                visible: false
            }
            ShaderEffectSource {
                id: output
                width: parent.w
                height: parent.h
                sourceItem: blur
                live: true
                smooth: true
                visible: false
            }
        }
    }
}
