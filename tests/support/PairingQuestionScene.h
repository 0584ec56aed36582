#pragma once

// The question a pairing link asks, over the chat screen's background: a QML document for
// ViewDriver::loadSource, given the store, the palette and the language as properties.
inline constexpr const char *kPairingQuestionScene = R"(
import QtQuick
import Ovalin
Item {
    id: root
    property QtObject store
    property var palette
    property string lang
    implicitWidth: 390
    implicitHeight: 640
    Rectangle { anchors.fill: parent; color: root.palette.bgPrimary }
    PairingConfirmDialog {
        store: root.store
        colors: root.palette
        lang: root.lang
    }
}
)";
