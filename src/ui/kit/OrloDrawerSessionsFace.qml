import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovalin

// The drawer panel's content: header (pinned-only, refresh, close), PC scope bar, new-conversation
// button, project filter, the list of conversations and the settings footer. It reads and writes the
// drawer's state and closes it through drawer.closeDrawer().
Item {
    id: face
    objectName: "sessionsFrontFace"

    property Item drawer
    property QtObject store
    property var palette
    property string lang: "en"

    readonly property bool hasProjects: listModel.availableWorkspaces.length > 0

    OrloDrawerListModel {
        id: listModel
        store: face.store
        lang: face.lang
        pinnedOnlyFilter: face.drawer ? face.drawer.pinnedOnlyFilter : false
        selectedProjectFilter: face.drawer ? face.drawer.selectedProjectFilter : "ALL"
    }

    OrloDelayedCall {
        id: openSettingsLater
        delay: 0.24
        onFired: face.drawer.openSettings()
    }

    component CircleButton: Item {
        id: circle
        property string symbol
        property color symbolColor
        property color fill
        property real symbolSize: 14
        property int symbolWeight: Font.DemiBold
        property real spin: 0
        signal tapped()
        implicitWidth: 32
        implicitHeight: 32
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: circle.fill
        }
        Text {
            anchors.centerIn: parent
            text: OrloKit.symbol(circle.symbol)
            font: OrloKit.font("symbol", circle.symbolSize * 1.15, circle.symbolWeight)
            color: circle.symbolColor
            rotation: circle.spin
        }
        MouseArea {
            anchors.fill: parent
            onClicked: circle.tapped()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // 1. Header row.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 10
            spacing: 8
            Text {
                objectName: "drawerTitle"
                text: OrloKit.t("Session", face.lang)
                font: OrloKit.font("rounded", 18, Font.Bold)
                color: face.palette.textPrimary
            }
            Item { Layout.fillWidth: true }
            CircleButton {
                objectName: "drawerPinnedOnly"
                readonly property bool on: face.drawer && face.drawer.pinnedOnlyFilter
                symbol: on ? "pin.fill" : "pin"
                symbolColor: on ? face.palette.accentAmber : face.palette.textSecondary
                fill: on ? Qt.rgba(face.palette.accentAmber.r, face.palette.accentAmber.g,
                                   face.palette.accentAmber.b, 0.16) : face.palette.bgCard
                onTapped: {
                    OrloKit.lightImpact()
                    face.drawer.pinnedOnlyFilter = !face.drawer.pinnedOnlyFilter
                }
            }
            CircleButton {
                objectName: "drawerRefresh"
                symbol: "arrow.clockwise"
                symbolColor: face.palette.textSecondary
                fill: face.palette.bgCard
                spin: face.drawer ? face.drawer.refreshSpinDegrees : 0
                Behavior on spin { NumberAnimation { duration: 550; easing.type: Easing.InOutQuad } }
                onTapped: {
                    OrloKit.lightImpact()
                    face.drawer.refreshSpinDegrees += 360
                    face.store.loadConversations()
                }
            }
            CircleButton {
                objectName: "drawerClose"
                symbol: "xmark"
                symbolSize: 13.5
                symbolWeight: Font.Bold
                symbolColor: face.palette.textSecondary
                fill: face.palette.bgCard
                onTapped: {
                    OrloKit.lightImpact()
                    face.drawer.closeDrawer()
                }
            }
        }

        // 2. The PC scope bar.
        OrloDrawerScopeBar {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 10
            drawer: face.drawer
            store: face.store
            palette: face.palette
            lang: face.lang
        }

        // 3. New conversation.
        Rectangle {
            objectName: "drawerNewConversation"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: face.hasProjects ? 10 : 12
            implicitHeight: newRow.implicitHeight + 22
            radius: 13
            color: Qt.rgba(face.palette.bgCard.r, face.palette.bgCard.g, face.palette.bgCard.b, 0.7)
            border.width: 0.8
            border.color: Qt.rgba(face.palette.textPrimary.r, face.palette.textPrimary.g,
                                  face.palette.textPrimary.b, 0.1)
            RowLayout {
                id: newRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                Text {
                    text: OrloKit.symbol("plus")
                    font: OrloKit.font("symbol", 14 * 1.15)
                    color: face.palette.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: OrloKit.t("New conversation", face.lang)
                    elide: Text.ElideRight
                    font: OrloKit.font("system", 14, Font.DemiBold)
                    color: face.palette.textPrimary
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    OrloKit.mediumImpact()
                    face.store.createConversation("")
                    face.drawer.closeDrawer()
                }
            }
        }

        // 4. Project filter, only when some conversation belongs to a project.
        OrloLiquidHorizontalChipBar {
            objectName: "projectFilterBar"
            visible: face.hasProjects
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            options: listModel.projectChips
            selectedId: listModel.effectiveProjectFilter
            palette: face.palette
            horizontalPadding: 16
            onSelect: id => face.drawer.selectedProjectFilter = id
        }

        // 5. The list.
        ListView {
            id: list
            objectName: "drawerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: listModel
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: 14
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: Item {
                id: slot
                required property int index
                required property string kind
                required property string rowKey
                required property string title
                required property string symbol
                required property real gapAbove
                required property var model
                width: ListView.view.width
                height: gapAbove + (loader.item ? loader.item.implicitHeight : 0)

                Loader {
                    id: loader
                    x: 14
                    y: slot.gapAbove
                    width: slot.width - 28
                    sourceComponent: slot.kind === "conversation" ? rowComponent
                                     : slot.kind === "section" ? sectionComponent
                                     : slot.kind === "group" ? groupComponent : emptyComponent
                }
                Component {
                    id: rowComponent
                    OrloDrawerConversationRow {
                        drawer: face.drawer
                        store: face.store
                        palette: face.palette
                        lang: face.lang
                        row: slot.model
                    }
                }
                Component {
                    id: sectionComponent
                    Item {
                        implicitHeight: sectionRow.implicitHeight + 2
                        Row {
                            id: sectionRow
                            x: 6
                            y: 2
                            spacing: 5
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol(slot.symbol)
                                font: OrloKit.font("symbol", 10.5 * 1.15)
                                color: face.palette.textMuted
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: slot.title
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 11, Font.Bold)
                                color: face.palette.textMuted
                            }
                        }
                    }
                }
                Component {
                    id: groupComponent
                    Item {
                        implicitHeight: groupRow.implicitHeight + 4
                        Row {
                            id: groupRow
                            x: 6
                            y: 4
                            width: parent.width - 12
                            spacing: 5
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: OrloKit.symbol("folder")
                                font: OrloKit.font("symbol", 10.5 * 1.15)
                                color: face.palette.accentAmber
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 20
                                text: slot.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: OrloKit.font("system", 11, Font.Bold)
                                color: face.palette.textSecondary
                            }
                        }
                    }
                }
                Component {
                    id: emptyComponent
                    Item {
                        objectName: "drawerEmptyState"
                        implicitHeight: emptyColumn.implicitHeight + 72
                        Column {
                            id: emptyColumn
                            anchors.centerIn: parent
                            width: parent.width
                            spacing: 8
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: OrloKit.symbol(slot.symbol)
                                font: OrloKit.font("symbol", 26 * 1.15)
                                color: face.palette.textMuted
                            }
                            Text {
                                objectName: "drawerEmptyText"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: slot.title
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 13)
                                color: face.palette.textMuted
                            }
                        }
                    }
                }
            }
        }

        // 6. Divider.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: face.palette.borderSubtle
        }

        // 7. Settings footer.
        Item {
            objectName: "drawerSettings"
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 24
            Accessible.role: Accessible.Button
            Accessible.name: OrloKit.t("Settings", face.lang)
            Accessible.onPressAction: openSettings()
            function openSettings() {
                OrloKit.lightImpact()
                face.drawer.closeDrawer()
                openSettingsLater.start()
            }
            RowLayout {
                id: footerRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 11
                Rectangle {
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 9
                    color: Qt.rgba(face.palette.accentBlue.r, face.palette.accentBlue.g,
                                   face.palette.accentBlue.b, 0.14)
                    Text {
                        anchors.centerIn: parent
                        text: OrloKit.symbol("gearshape.fill")
                        font: OrloKit.font("symbol", 16 * 1.15)
                        color: face.palette.accentBlue
                    }
                }
                Column {
                    spacing: 1
                    Text {
                        text: OrloKit.t("Settings", face.lang)
                        font: OrloKit.font("system", 14.5, Font.DemiBold)
                        color: face.palette.textPrimary
                    }
                    Text {
                        objectName: "drawerVersion"
                        text: "v" + (face.store ? face.store.appVersion : "")
                        font: OrloKit.font("system", 11.5, Font.Medium)
                        color: face.palette.textMuted
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: OrloKit.symbol("arrow.triangle.2.circlepath")
                    font: OrloKit.font("symbol", 13 * 1.15)
                    color: face.palette.textMuted
                }
                Text {
                    text: OrloKit.symbol("chevron.right")
                    font: OrloKit.font("symbol", 12 * 1.15)
                    color: face.palette.textMuted
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: parent.openSettings()
            }
        }
    }
}
