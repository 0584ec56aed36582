import QtQuick

// A part of a screen that most starts never show (a strip, a banner, a toast). It is made the first
// time it is wanted and kept afterwards, so that showing it again is instant and its hide animation
// still plays. Put the show and hide animation on the loader itself: it exists from the start, so the
// first showing animates too.
Loader {
    property bool wanted: false

    active: false
    onWantedChanged: if (wanted) active = true
    Component.onCompleted: if (wanted) active = true
}
