import QtQuick
import Ovalin

// What makes a drawn shape a control: lay it over the shape (it fills its parent) in place of a bare
// MouseArea or TapHandler. A tap, Space or Return while it has the focus, and a screen reader's Press
// (or Toggle) all run `activated`, so every way in does what a tap does. It is reached by Tab in the
// order the view declares it, shows the window's focus ring while focused, and tells a screen reader
// its role, its name (in the view's language: give the visible text, or what the icon means) and,
// for a switch, its checked state.
MouseArea {
    id: pressable

    // What a screen reader reads for it.
    property string name: ""
    property string description: ""
    // Accessible.Button, Accessible.CheckBox (a switch: set checkable and checked), Accessible.MenuItem,
    // Accessible.Link, Accessible.RadioButton (one choice of several: set checkable and checked).
    property int role: Accessible.Button
    property bool checkable: false
    property bool checked: false
    // False where the pointer's press, hold and release are handled apart (a tap and a long press on
    // one button): then only the keyboard and a screen reader run `activated`.
    property bool tapActivates: true

    signal activated()

    anchors.fill: parent
    activeFocusOnTab: true

    Accessible.role: pressable.role
    Accessible.name: pressable.name
    Accessible.description: pressable.description
    Accessible.focusable: true
    Accessible.focused: pressable.activeFocus
    Accessible.checkable: pressable.checkable
    Accessible.checked: pressable.checked
    Accessible.onPressAction: if (pressable.enabled) pressable.activated()
    Accessible.onToggleAction: if (pressable.enabled) pressable.activated()

    Keys.onPressed: event => {
        if (OrloKit.takePressKey(event))
            pressable.activated()
    }
    onClicked: if (pressable.tapActivates) pressable.activated()
    onActiveFocusChanged: OrloKit.focusRing(pressable, activeFocus)
}
