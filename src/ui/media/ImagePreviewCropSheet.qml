import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Ovalin

// The image studio: look at one image, crop it (free, square or 4:3), turn it, mark it up, then attach
// it to the message (a staged image) or save it to Pictures. A staged image opens with attachmentId
// (every tool, attach); a chat image with imageId (crop, turn, reset and save only). Everything it
// shows and does lives in ImagePreviewCropSheetController; this file draws and forwards.
Item {
    id: root

    property QtObject store: null
    property var palette
    property string lang: "en"
    property string attachmentId: ""
    property string imageId: ""
    // The controller, for tests and the gallery.
    readonly property alias studio: studio

    signal closeRequested()

    objectName: "imagePreviewCropSheet"
    implicitWidth: 390
    implicitHeight: 760

    readonly property bool isDark: root.palette ? root.palette.isDark : false
    readonly property color textPrimary: root.palette ? root.palette.textPrimary : "black"
    readonly property color textSecondary: root.palette ? root.palette.textSecondary : "#444444"
    readonly property color textMuted: root.palette ? root.palette.textMuted : "gray"
    readonly property color bgCard: root.palette ? root.palette.bgCard : "white"
    readonly property color borderSubtle: root.palette ? root.palette.borderSubtle : "#cccccc"
    readonly property bool attachMode: studio.allowAttachCrop

    ImagePreviewCropSheetController {
        id: studio
        objectName: "studioController"
        store: root.store
        attachmentId: root.attachmentId
        imageId: root.imageId
        lang: root.lang
        onCloseRequested: root.closeRequested()
    }

    Rectangle {
        anchors.fill: parent
        color: root.isDark ? Qt.rgba(13 / 255, 11 / 255, 15 / 255, 1)
                           : (root.palette ? root.palette.bgPrimary : "white")
    }

    component SymbolButton: Item {
        id: sb
        property string icon
        property real size: 16
        property int weight: Font.DemiBold
        property color tint: root.textPrimary
        property real box: 34
        property bool enabledButton: true
        // What a screen reader reads for the symbol.
        property string name
        signal activated()
        implicitWidth: box
        implicitHeight: box
        Text {
            anchors.centerIn: parent
            text: OrloKit.symbol(sb.icon)
            font: OrloKit.font("symbol", sb.size, sb.weight)
            color: sb.tint
        }
        OrloPressable {
            enabled: sb.enabledButton
            name: sb.name
            onActivated: sb.activated()
        }
    }

    component TextButton: Item {
        id: tb
        property string label
        property real size: 12.5
        property color tint: root.textMuted
        property real padH: 8
        property real padV: 6
        signal activated()
        implicitWidth: tbText.implicitWidth + 2 * padH
        implicitHeight: tbText.implicitHeight + 2 * padV
        Text {
            id: tbText
            anchors.centerIn: parent
            text: tb.label
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: OrloKit.font("system", tb.size, Font.Medium)
            color: tb.tint
        }
        OrloPressable {
            name: tb.label
            onActivated: tb.activated()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6

            SymbolButton {
                objectName: "studioClose"
                icon: "xmark"
                name: OrloKit.t("close", root.lang)
                size: 16.5
                box: 36
                onActivated: studio.close()
            }
            Text {
                objectName: "studioTitle"
                text: OrloKit.t("crop_title", root.lang)
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: false
                Layout.maximumWidth: 180
                font: OrloKit.font("system", 15.5, Font.DemiBold)
                color: root.textPrimary
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            SymbolButton {
                objectName: "studioUndo"
                visible: root.attachMode
                icon: "arrow.uturn.backward"
                name: OrloKit.t("a11y_undo", root.lang)
                size: 15.5
                opacity: studio.markupCount > 0 ? 1 : 0.28
                enabledButton: studio.markupCount > 0
                onActivated: studio.undoLastMarkupItem()
            }
            TextButton {
                objectName: "studioClearStrokes"
                visible: root.attachMode && studio.markupCount > 0
                label: OrloKit.t("crop_clear_strokes", root.lang)
                tint: root.textSecondary
                padH: 6
                onActivated: studio.clearMarkupItems()
            }
            SymbolButton {
                objectName: "studioRotate"
                icon: "rotate.right"
                size: 16
                tint: root.textSecondary
                name: OrloKit.t("crop_rotate", root.lang)
                onActivated: studio.rotateClockwise()
            }
            TextButton {
                objectName: "studioReset"
                label: OrloKit.t("crop_reset", root.lang)
                onActivated: studio.resetEdits()
            }
        }

        // Ratio row.
        Row {
            objectName: "studioRatioRow"
            visible: root.attachMode && studio.activeTool === "crop"
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 4
            spacing: 8
            Repeater {
                model: studio.ratioChips
                delegate: Rectangle {
                    id: ratioChip
                    required property var modelData
                    readonly property bool selected: studio.aspectRatio === modelData.name
                    objectName: "studioRatio_" + modelData.name
                    width: ratioText.implicitWidth + 22
                    height: ratioText.implicitHeight + 10
                    radius: height / 2
                    color: selected ? root.bgCard : "transparent"
                    border.width: selected ? 1 : 0
                    border.color: root.borderSubtle
                    Text {
                        id: ratioText
                        anchors.centerIn: parent
                        text: OrloKit.t(ratioChip.modelData.titleKey, root.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 11.5, ratioChip.selected ? Font.Bold : Font.Medium)
                        color: ratioChip.selected ? root.textPrimary : root.textMuted
                    }
                    OrloPressable {
                        name: OrloKit.t(ratioChip.modelData.titleKey, root.lang)
                        role: Accessible.RadioButton
                        checkable: true
                        checked: ratioChip.selected
                        onActivated: studio.applyAspectRatio(ratioChip.modelData.name)
                    }
                }
            }
        }

        StudioCropAndMarkupCanvas {
            id: canvas
            objectName: "studioCanvas"
            // Not a control: cropping and drawing are gestures; the buttons around it serve the keyboard.
            readonly property bool pointerOnly: true
            controller: studio
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }

        // Feedback pill.
        Rectangle {
            objectName: "studioFeedback"
            visible: studio.transientFeedback.length > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            implicitWidth: feedbackText.implicitWidth + 24
            implicitHeight: feedbackText.implicitHeight + 12
            radius: height / 2
            color: root.bgCard
            border.width: 1
            border.color: root.borderSubtle
            Text {
                id: feedbackText
                objectName: "studioFeedbackText"
                anchors.centerIn: parent
                text: studio.transientFeedback
                textFormat: Text.PlainText
                font: OrloKit.font("system", 12.5, Font.DemiBold)
                color: root.textPrimary
            }
        }

        // Dock.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            Layout.bottomMargin: 14
            spacing: 10

            Row {
                objectName: "studioColorRow"
                visible: root.attachMode && studio.activeTool !== "crop"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                spacing: 10
                Repeater {
                    model: studio.markupColors
                    delegate: Item {
                        id: colorChip
                        required property var modelData
                        required property int index
                        readonly property bool selected: studio.selectedColorIndex === index
                        objectName: "studioColor_" + index
                        width: 34
                        height: 30
                        Rectangle {
                            anchors.centerIn: parent
                            width: colorChip.selected ? 18 : 15.5
                            height: width
                            radius: width / 2
                            color: colorChip.modelData
                            border.width: colorChip.selected ? 0 : 1
                            border.color: root.isDark ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(0, 0, 0, 0.2)
                        }
                        Rectangle {
                            visible: colorChip.selected
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            radius: 12
                            color: "transparent"
                            border.width: 1.8
                            border.color: root.textPrimary
                        }
                        OrloPressable {
                            name: OrloKit.tf("a11y_color_fmt", root.lang, [colorChip.index + 1])
                            role: Accessible.RadioButton
                            checkable: true
                            checked: colorChip.selected
                            onActivated: studio.selectColor(colorChip.index)
                        }
                    }
                }
            }

            Rectangle {
                objectName: "studioToolRow"
                visible: root.attachMode
                Layout.fillWidth: true
                implicitHeight: toolRow.implicitHeight + 8
                radius: 16
                color: root.isDark ? Qt.rgba(21 / 255, 18 / 255, 24 / 255, 1)
                                   : (root.palette ? root.palette.bgElevated : "white")
                border.width: 1
                border.color: root.borderSubtle
                RowLayout {
                    id: toolRow
                    anchors.fill: parent
                    anchors.margins: 4
                    spacing: 4
                    Repeater {
                        model: studio.toolChips
                        delegate: Rectangle {
                            id: toolChip
                            required property var modelData
                            readonly property bool active: studio.activeTool === modelData.name
                            objectName: "studioTool_" + modelData.name
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: toolColumn.implicitHeight + 12
                            radius: 12
                            color: active ? (root.isDark ? Qt.rgba(37 / 255, 32 / 255, 41 / 255, 1) : root.bgCard)
                                          : "transparent"
                            border.width: active ? 1 : 0
                            border.color: root.borderSubtle
                            Column {
                                id: toolColumn
                                anchors.centerIn: parent
                                spacing: 2
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: OrloKit.symbol(toolChip.modelData.icon)
                                    font: OrloKit.font("symbol", 16, toolChip.active ? Font.DemiBold : Font.Normal)
                                    color: toolChip.active ? root.textPrimary : root.textMuted
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: OrloKit.t(toolChip.modelData.titleKey, root.lang)
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    font: OrloKit.font("system", 11, toolChip.active ? Font.Bold : Font.Medium)
                                    color: toolChip.active ? root.textPrimary : root.textMuted
                                }
                            }
                            OrloPressable {
                                name: OrloKit.t(toolChip.modelData.titleKey, root.lang)
                                role: Accessible.RadioButton
                                checkable: true
                                checked: toolChip.active
                                onActivated: studio.selectTool(toolChip.modelData.name)
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 12

                TextButton {
                    objectName: "studioCancel"
                    label: OrloKit.t("cancel", root.lang)
                    size: 14
                    padH: 14
                    padV: 8
                    onActivated: studio.close()
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "studioSave"
                    readonly property bool busy: studio.isSavingToPhotos
                    implicitWidth: saveRow.implicitWidth + 28
                    implicitHeight: saveRow.implicitHeight + 18
                    radius: height / 2
                    color: root.bgCard
                    border.width: 1
                    border.color: root.borderSubtle
                    opacity: studio.isSavingToPhotos || studio.isEncoding ? 0.6 : 1
                    Row {
                        id: saveRow
                        anchors.centerIn: parent
                        spacing: 5
                        Basic.BusyIndicator {
                            visible: studio.isSavingToPhotos
                            running: visible
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            visible: !studio.isSavingToPhotos
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("square.and.arrow.down")
                            font: OrloKit.font("symbol", 13.5, Font.DemiBold)
                            color: root.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.t("crop_save_photo", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 13.5, Font.DemiBold)
                            color: root.textPrimary
                        }
                    }
                    OrloPressable {
                        name: OrloKit.t("crop_save_photo", root.lang)
                        enabled: !studio.isSavingToPhotos && !studio.isEncoding
                        onActivated: studio.saveTapped()
                    }
                }
                Rectangle {
                    objectName: "studioAttach"
                    visible: root.attachMode
                    implicitWidth: attachRow.implicitWidth + 44
                    implicitHeight: attachRow.implicitHeight + 18
                    radius: height / 2
                    color: root.isDark ? Qt.rgba(250 / 255, 245 / 255, 242 / 255, 1)
                                       : Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                    opacity: studio.isEncoding ? 0.7 : 1
                    Row {
                        id: attachRow
                        anchors.centerIn: parent
                        spacing: 6
                        Basic.BusyIndicator {
                            visible: studio.isEncoding
                            running: visible
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.t("crop_attach", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14, Font.Bold)
                            color: root.isDark ? Qt.rgba(20 / 255, 17 / 255, 21 / 255, 1) : "white"
                        }
                    }
                    OrloPressable {
                        name: OrloKit.t("crop_attach", root.lang)
                        enabled: !studio.isEncoding
                        onActivated: studio.attachTapped()
                    }
                }
            }
        }
    }
}
