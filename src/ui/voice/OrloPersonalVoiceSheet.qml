import QtQuick
import Ovalin

// The personal-voice sheet: the navigation bar and, below it, the one screen the controller's step
// names (the PC's voice list, the consent screen or the live recording screen), over the sheet's
// gradient, with the delete question on top. State and decisions live in
// OrloPersonalVoiceSheetController; the views draw and forward taps.
Rectangle {
    id: root

    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property alias controller: ctl
    readonly property bool vi: root.lang.trim().toLowerCase().startsWith("vi")

    signal dismiss()

    function tx(en, viText) { return root.vi ? viText : en }
    // The system's own dismissal (Escape): the delete question is answered "Cancel"; else the sheet
    // goes as when swiped away, the take and the preview stopped, without the close button's haptic.
    function dismissTopSheet() {
        if (ctl.showDeleteConfirm)
            ctl.cancelDelete()
        else {
            ctl.disappear()
            root.dismiss()
        }
        return true
    }

    implicitWidth: 390
    implicitHeight: 780
    gradient: Gradient {
        GradientStop { position: 0; color: root.palette.bgPrimary }
        GradientStop { position: 0.5; color: root.palette.bgMid }
        GradientStop { position: 1; color: root.palette.bgBot }
    }

    OrloPersonalVoiceSheetController {
        id: ctl
        store: root.store
        lang: root.lang
        onDismissRequested: root.dismiss()
    }

    Component.onCompleted: ctl.appear()
    Component.onDestruction: ctl.disappear()

    readonly property bool paired: root.store && root.store.prefs ? root.store.prefs.isPaired : false

    // The sheet is modal: presses, drags and the wheel never reach what lies under it.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    // ---- navigation bar ----
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52

        Item {
            objectName: "pvBack"
            visible: ctl.step !== OrloPersonalVoiceSheetController.List
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: backRow.implicitWidth
            height: backRow.implicitHeight
            opacity: ctl.isEnrolling ? 0.4 : 1
            Row {
                id: backRow
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: OrloKit.symbol("chevron.left")
                    font: OrloKit.font("symbol", 13.5, Font.Bold)
                    color: root.palette.accentBlue
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tx("Back", "Quay lại")
                    font: OrloKit.font("system", 14, Font.DemiBold)
                    color: root.palette.accentBlue
                }
            }
            OrloPressable {
                name: root.tx("Back", "Quay lại")
                anchors.margins: -8
                enabled: !ctl.isEnrolling
                onActivated: ctl.goBack()
            }
        }
        Text {
            objectName: "pvRefresh"
            visible: ctl.step === OrloPersonalVoiceSheetController.List && root.paired
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: OrloKit.symbol("arrow.clockwise")
            font: OrloKit.font("symbol", 14.5, Font.DemiBold)
            color: root.palette.accentBlue
            opacity: ctl.isLoadingList ? 0.4 : 1
            OrloPressable {
                name: root.tx("Refresh", "Làm mới")
                anchors.margins: -8
                enabled: !ctl.isLoadingList
                onActivated: { OrloKit.lightImpact(); ctl.refreshVoiceList() }
            }
        }
        Text {
            objectName: "pvNavTitle"
            anchors.centerIn: parent
            width: parent.width - 180
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: ctl.navTitle
            color: root.palette.textPrimary
            font: OrloKit.font("system", 16, Font.DemiBold)
        }
        Text {
            objectName: "pvClose"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: OrloKit.symbol("xmark.circle.fill")
            font: OrloKit.font("symbol", 20)
            color: root.palette.textMuted
            opacity: ctl.isEnrolling ? 0.4 : 1
            OrloPressable {
                name: root.tx("Close", "Đóng")
                anchors.margins: -8
                enabled: !ctl.isEnrolling
                onActivated: ctl.close()
            }
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentHeight: screen.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: screen
            x: 16
            y: 16
            width: scroller.width - 32
            sourceComponent: ctl.step === OrloPersonalVoiceSheetController.Consent ? legalConsentContent
                           : ctl.step === OrloPersonalVoiceSheetController.Record ? liveRecordContent
                           : voiceListContent
            // A new screen starts at its top.
            onLoaded: scroller.contentY = 0
        }
    }

    // The three screens, named as their roots' object names.
    Component {
        id: voiceListContent
        OrloPersonalVoiceListScreen {
            controller: root.controller
            store: root.store
            palette: root.palette
            lang: root.lang
        }
    }
    Component {
        id: legalConsentContent
        OrloPersonalVoiceConsentScreen {
            controller: root.controller
            palette: root.palette
            lang: root.lang
        }
    }
    Component {
        id: liveRecordContent
        OrloPersonalVoiceRecordScreen {
            controller: root.controller
            palette: root.palette
            lang: root.lang
        }
    }

    OrloPersonalVoiceDeleteAlert {
        anchors.fill: parent
        visible: ctl.showDeleteConfirm
        palette: root.palette
        lang: root.lang
        message: ctl.deleteQuestionMessage
        onCancelTapped: ctl.cancelDelete()
        onDeleteTapped: ctl.confirmDelete()
    }
}
