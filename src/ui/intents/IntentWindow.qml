import QtQuick
import Ovalin

// The small window of the ask and wake actions run from the desktop entry.
Window {
    id: root

    required property QtObject intent

    objectName: "intentWindow"
    width: 420
    height: panel.implicitHeight
    minimumWidth: 320
    minimumHeight: 200
    visible: true
    title: intent.title
    color: panel.palette.bgPrimary

    Shortcut {
        sequence: "Escape"
        onActivated: root.close()
    }

    IntentPanel {
        id: panel
        anchors.fill: parent
        intent: root.intent
        onCloseRequested: root.close()
    }
}
