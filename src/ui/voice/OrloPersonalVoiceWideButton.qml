import QtQuick
import Ovalin

// The personal-voice sheet's full-width action button: an icon (or a spinner while busy) and a
// label in white on a leading-to-trailing gradient, with a soft coloured shadow. While not enabled
// it shows its grey face (when one is given) and ignores taps.
Rectangle {
    id: button

    property var palette: OrloKit.paletteFor("light")
    property string label: ""
    property string icon: ""
    property real iconSize: 14
    property real labelSize: 14
    property bool busy: false
    property real spinnerScale: 0.85
    property bool active: true
    property color from: button.palette.accentBlue
    property color to: button.palette.accentIndigo
    // The face while not active; the enabled colours when left unset.
    property color greyFrom: button.from
    property color greyTo: button.to
    property color shadowColor: "transparent"
    property real shadowOpacity: 0
    property real shadowBlur: 10
    property real shadowOffsetY: 4
    property real verticalPadding: 14

    signal tapped()

    implicitWidth: 358
    implicitHeight: Math.max(labelText.implicitHeight, 20) + 2 * button.verticalPadding
    radius: 14
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: button.active ? button.from : button.greyFrom }
        GradientStop { position: 1; color: button.active ? button.to : button.greyTo }
    }

    OrloPersonalVoiceSoftShadow {
        visible: button.active && button.shadowOpacity > 0
        shadowColor: button.shadowColor
        shadowOpacity: button.shadowOpacity
        blur: button.shadowBlur
        offsetY: button.shadowOffsetY
        cornerRadius: button.radius
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        OrloPersonalVoiceSpinner {
            visible: button.busy
            anchors.verticalCenter: parent.verticalCenter
            tint: "white"
            scale: button.spinnerScale
        }
        Text {
            visible: !button.busy && button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: button.icon.length > 0 ? OrloKit.symbol(button.icon) : ""
            font: OrloKit.font("symbol", button.iconSize, Font.Bold)
            color: "white"
        }
        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, button.width - 64)
            elide: Text.ElideRight
            text: button.label
            textFormat: Text.PlainText
            color: "white"
            font: OrloKit.font("system", button.labelSize, Font.Bold)
        }
    }

    OrloPressable {
        name: button.label
        enabled: button.active
        onActivated: button.tapped()
    }
}
