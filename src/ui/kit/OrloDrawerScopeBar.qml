import QtQuick
import QtQuick.Layouts
import Ovalin

// The drawer's PC scope bar: one chip per saved PC (the current one marked), or the current-PC capsule
// when none is saved, then the add button.
Item {
    id: bar
    objectName: "deviceScopeBar"

    property Item drawer
    property QtObject store
    property var palette
    property string lang: "en"

    implicitHeight: layout.implicitHeight

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function dotColor(kind, mutedOpacity) {
        return kind === "green" ? palette.accentGreen
             : kind === "amber" ? palette.accentAmber
             : tint(palette.textMuted, mutedOpacity)
    }

    OrloDeviceScopeBarState {
        id: scope
        store: bar.store
        lang: bar.lang
        onProjectFilterReset: bar.drawer.selectedProjectFilter = "ALL"
        onCloseRequested: bar.drawer.closeDrawer()
        onOpenQrPairRequested: bar.drawer.openQrPair()
    }

    component Badge: Rectangle {
        implicitWidth: badgeText.implicitWidth + 11
        implicitHeight: badgeText.implicitHeight + 4
        radius: height / 2
        color: bar.palette.badgeBg
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: scope.isolatedText
            font: OrloKit.font("system", 9.5, Font.DemiBold)
            color: bar.palette.textMuted
        }
    }

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 6

        // Saved PCs.
        Flickable {
            visible: scope.chipCount > 0
            Layout.fillWidth: true
            implicitHeight: chips.implicitHeight
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                spacing: 6
                Repeater {
                    model: bar.store ? bar.store.savedPcsModel : null
                    delegate: Rectangle {
                        id: chip
                        required property string pcId
                        required property string name
                        required property string scopeId
                        readonly property bool current: scopeId === scope.scopeKey
                        readonly property color fg: current ? bar.palette.textPrimary : bar.palette.textSecondary
                        objectName: "scopeChip:" + pcId
                        implicitWidth: chipRow.implicitWidth + 18
                        implicitHeight: chipRow.implicitHeight + 11
                        radius: height / 2
                        color: current ? bar.tint(bar.palette.accentBlue, bar.palette.isDark ? 0.22 : 0.14)
                                       : bar.palette.bgCard
                        border.width: 1
                        border.color: current ? bar.tint(bar.palette.accentBlue, 0.5) : bar.palette.borderSubtle
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 5
                            Item {
                                objectName: "scopeSelect:" + chip.pcId
                                implicitWidth: selectRow.implicitWidth
                                implicitHeight: selectRow.implicitHeight
                                anchors.verticalCenter: parent.verticalCenter
                                Row {
                                    id: selectRow
                                    spacing: 5
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 6
                                        height: 6
                                        radius: 3
                                        color: bar.dotColor(scope.dotFor(chip.current, scope.connected), 0.45)
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: OrloKit.symbol("desktopcomputer")
                                        font: OrloKit.font("symbol", 10.5 * 1.15, Font.DemiBold)
                                        color: chip.fg
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: chip.name
                                        textFormat: Text.PlainText
                                        maximumLineCount: 1
                                        font: OrloKit.font("system", 11.5, chip.current ? Font.Bold : Font.Medium)
                                        color: chip.fg
                                    }
                                    Badge {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: scope.showsChipBadge
                                    }
                                }
                                OrloPressable {
                                    name: chip.name
                                    role: Accessible.RadioButton
                                    checkable: true
                                    checked: chip.current
                                    anchors.margins: -5
                                    onActivated: scope.select(chip.pcId)
                                }
                            }
                            Text {
                                objectName: "scopeRemove:" + chip.pcId
                                visible: scope.showsRemove
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol("xmark.circle.fill")
                                font: OrloKit.font("symbol", 11.5 * 1.15)
                                color: bar.palette.textMuted
                                OrloPressable {
                                    name: OrloKit.tf("a11y_remove_pc_fmt", bar.lang, [chip.name])
                                    anchors.margins: -4
                                    onActivated: scope.remove(chip.pcId)
                                }
                            }
                        }
                    }
                }
            }
        }

        // No saved PC: the current PC.
        Rectangle {
            objectName: "scopeCapsule"
            visible: scope.chipCount === 0
            implicitWidth: capsuleRow.implicitWidth + 18
            implicitHeight: capsuleRow.implicitHeight + 11
            Layout.maximumWidth: layout.width - addButton.implicitWidth - 16
            radius: height / 2
            color: bar.palette.bgCard
            border.width: 1
            border.color: bar.palette.borderSubtle
            Row {
                id: capsuleRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    objectName: "scopeCapsuleDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6.5
                    height: 6.5
                    radius: 3.25
                    color: bar.dotColor(scope.capsuleDot, 0.5)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("desktopcomputer")
                    font: OrloKit.font("symbol", 11 * 1.15, Font.DemiBold)
                    color: bar.palette.accentBlue
                }
                Text {
                    objectName: "scopeCapsuleName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: scope.capsuleName
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: OrloKit.font("system", 11.5, Font.DemiBold)
                    color: bar.palette.textPrimary
                }
                Badge {
                    objectName: "scopeCapsuleBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: scope.showsCapsuleBadge
                }
            }
        }
        Item {
            visible: scope.chipCount === 0
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }

        Rectangle {
            id: addButton
            objectName: "scopeAdd"
            implicitWidth: addRow.implicitWidth + 17
            implicitHeight: addRow.implicitHeight + 11
            radius: height / 2
            color: bar.tint(bar.palette.accentBlue, bar.palette.isDark ? 0.18 : 0.11)
            border.width: 1
            border.color: bar.tint(bar.palette.accentBlue, 0.35)
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("plus.circle.fill")
                    font: OrloKit.font("symbol", 11 * 1.15)
                    color: bar.palette.accentBlue
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: scope.addText
                    font: OrloKit.font("system", 11, Font.Bold)
                    color: bar.palette.accentBlue
                }
            }
            OrloPressable {
                name: scope.addText
                onActivated: scope.add()
            }
        }
    }
}
