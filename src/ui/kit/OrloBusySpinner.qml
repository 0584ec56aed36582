import QtQuick
import QtQuick.Controls.Basic

// The turning ring shown while something loads. It lives in a file of its own and is loaded only
// while something is busy, so that a start does not load the controls module for it.
BusyIndicator {
    id: spinner

    // The colour of the ring; the style's own while fully transparent.
    property color tint: "transparent"

    running: visible

    function applyTint() {
        if (spinner.tint.a > 0)
            spinner.palette.dark = spinner.tint
    }
    onTintChanged: applyTint()
    Component.onCompleted: applyTint()
}
