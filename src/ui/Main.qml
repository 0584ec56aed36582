import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ApplicationWindow {
    id: root
    width: 430
    height: 932
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: qsTr("Ovalin")
    color: "#0E1116"

    // The one application store, set by the app entry when it loads this window.
    property QtObject store: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Ovalin"
            font.pixelSize: 34
            font.weight: Font.DemiBold
            color: "#F2F5F9"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: qsTr("Not paired")
            color: "#9AA4B2"
        }
        Item { Layout.fillHeight: true }
    }

    // A pairing that arrived by link waits here for the user's yes.
    PairingConfirmDialog {
        store: root.store
    }
}
