import QtQuick
import Ovalin

// The large round button of the empty conversation: a particle halo around a disc with the state's
// symbol and a short label. What it shows comes from the store and the speech controller; what a tap
// does comes from its owner.
Item {
    id: root

    property QtObject store: null
    property QtObject voice: store ? store.voice : null
    property var palette
    property bool isDirectIdeMode: false

    signal tapped()

    readonly property bool paired: !!root.store && !!root.store.prefs && root.store.prefs.isPaired
    readonly property var orb: OrloChatLogic.orbState(
        root.paired, root.isDirectIdeMode,
        !!root.voice && root.voice.isRecording,
        !!root.store && root.store.serverBusy,
        !!root.voice && root.voice.isPlayingTts,
        root.voice && root.voice.isRecording ? root.voice.inputLevels : [])
    readonly property bool isDark: root.palette ? root.palette.isDark : false

    implicitWidth: 144
    implicitHeight: 144

    OrloParticleHaloCanvas {
        objectName: "orbHalo"
        anchors.fill: parent
        state: root.orb.haloState
        palette: root.palette
        intensity: root.orb.intensity
    }

    // A soft shadow under the disc, drawn as rings so every renderer shows it.
    Repeater {
        model: 5
        delegate: Rectangle {
            required property int index
            readonly property real spread: 14 * (index + 1) / 5
            width: 96 + spread
            height: width
            radius: width / 2
            x: (root.width - width) / 2
            y: (root.height - height) / 2 + 6
            color: Qt.rgba(0, 0, 0, (root.isDark ? 0.42 : 0.08) / 5 * (1 - index / 5))
        }
    }

    OrloBubbleShape {
        objectName: "orbDisc"
        width: 96
        height: 96
        anchors.centerIn: parent
        topLeading: 48
        topTrailing: 48
        bottomLeading: 48
        bottomTrailing: 48
        fillStart: root.isDark ? "#161922" : "white"
        fillEnd: root.isDark ? "#07080D" : (root.palette ? root.palette.bgElevated : "white")
        strokeColor: root.palette ? root.palette.borderStrong : "gray"
        strokeWidth: 1.2
    }

    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            objectName: "orbIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            text: OrloKit.symbol(root.orb.icon)
            font: OrloKit.font("symbol", 30)
            color: root.palette ? root.palette[root.orb.iconColor] : "gray"
        }
        Text {
            objectName: "orbLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.orb.label
            textFormat: Text.PlainText
            font: OrloKit.font("rounded", 12.5, Font.Bold)
            color: root.palette ? root.palette.textSecondary : "gray"
        }
    }

    OrloPressable {
        name: root.orb.label
        onActivated: {
            OrloKit.mediumImpact()
            root.tapped()
        }
    }
}
