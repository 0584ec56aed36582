import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The small indeterminate spinner of the personal-voice sheet, in one colour.
BusyIndicator {
    id: spinner

    property color tint: "gray"

    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    running: visible
    palette.dark: spinner.tint
}
