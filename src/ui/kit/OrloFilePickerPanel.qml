import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovalin

// The in-window file picker, for desktops without a file chooser of their own: a panel over the whole
// window with the picker's folder, its folders and the files its filter takes (pictures as thumbnails).
// With a limit of one a tap picks the file; otherwise taps pick up to maxCount files in order, numbered,
// and "Attach" hands them over together. In save mode it picks where a copy goes: folders, the files
// there dimmed, a name (prefilled) and "Save", which asks first before a file is replaced and never
// takes a folder's name. Modal: every press, drag and wheel over the window stays with the panel, and
// closing it without a pick (Cancel, Escape) is a cancel.
Popup {
    id: panel

    // The kit's colours and language.
    property var colors: OrloKit.paletteFor("light")
    property string lang: "en"
    property string title
    property url startFolder
    property var nameFilters: []
    property int maxCount: 1
    // Saving: the place for a copy, first offered under suggestedName.
    property bool saveMode: false
    property string suggestedName
    readonly property alias browser: browser
    readonly property int saveTarget: {
        browser.folder
        browser.count
        return browser.saveTarget(nameField.text)
    }
    readonly property bool canSave: saveTarget === OrloFileBrowserModel.NewFile
                                    || saveTarget === OrloFileBrowserModel.ReplacesFile

    // The picked files (local urls), in picking order.
    signal picked(var urls)
    signal cancelled()

    property bool answered: false

    // Closes without an answer, for an owner that goes away.
    function dismiss() {
        panel.answered = true
        panel.close()
    }
    function finish(urls) {
        panel.answered = true
        panel.close()
        panel.picked(urls)
    }
    // "Save" or Enter in the name: a new file at once, an existing one once the user agrees.
    function save() {
        const target = browser.saveTarget(nameField.text)
        if (target === OrloFileBrowserModel.NewFile)
            panel.finish([browser.saveUrl(nameField.text)])
        else if (target === OrloFileBrowserModel.ReplacesFile)
            replaceConfirm.ask(nameField.text)
    }
    function replaceAgreed() {
        const name = replaceConfirm.name
        replaceConfirm.name = ""
        // Checked again: the folder may have changed while the question was open.
        const target = browser.saveTarget(name)
        if (target === OrloFileBrowserModel.NewFile || target === OrloFileBrowserModel.ReplacesFile)
            panel.finish([browser.saveUrl(name)])
    }

    objectName: "filePickerPanel"
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    // Escape answers the replace question first, then closes the panel.
    closePolicy: replaceConfirm.visible ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    // The panel covers the window; nothing to dim.
    T.Overlay.modal: Item {}

    onAboutToShow: {
        panel.answered = false
        replaceConfirm.name = ""
        browser.clearPicked()
        // One listing per opening, read off the GUI thread; its rows come in batches.
        browser.openFolderUrl(panel.startFolder)
        list.positionViewAtBeginning()
        if (panel.saveMode) {
            nameField.text = panel.suggestedName
            // The name is typed over, the extension kept.
            const dot = nameField.text.lastIndexOf(".")
            nameField.select(0, dot > 0 ? dot : nameField.text.length)
            nameField.forceActiveFocus()
        }
    }
    onClosed: {
        browser.cancelListing()
        if (!panel.answered)
            panel.cancelled()
    }

    OrloFileBrowserModel {
        id: browser
        nameFilters: panel.nameFilters
        maxCount: panel.maxCount
        saveMode: panel.saveMode
    }


    background: Rectangle {
        color: panel.colors.bgPrimary
    }

    component BarButton: Item {
        id: bb
        property string label
        property bool strong: false
        property bool active: true
        signal activated()
        width: Math.min(bbText.implicitWidth, 140) + 24
        height: 44
        Text {
            id: bbText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 140)
            elide: Text.ElideRight
            text: bb.label
            textFormat: Text.PlainText
            font: OrloKit.font("system", 16, bb.strong ? Font.DemiBold : Font.Normal)
            color: panel.colors.accentBlue
            opacity: bb.active ? 1 : 0.4
        }
        OrloPressable {
            name: bb.label
            enabled: bb.active
            onActivated: bb.activated()
        }
    }

    contentItem: Item {
        // Every press, drag and wheel on the panel stays on it, also where it shows nothing.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: OrloKit.allMouseButtons
            onWheel: wheel => wheel.accepted = true
        }

        Item {
            id: bar
            width: parent.width
            height: 52
            BarButton {
                objectName: "filePickerCancel"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                label: OrloKit.t("cancel", panel.lang)
                onActivated: panel.close()
            }
            Text {
                objectName: "filePickerTitle"
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 2 * Math.max(120, attach.width + 8, saveButton.width + 8))
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: panel.title
                textFormat: Text.PlainText
                font: OrloKit.font("system", 17, Font.DemiBold)
                color: panel.colors.textPrimary
            }
            BarButton {
                id: attach
                objectName: "filePickerAttach"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: panel.maxCount > 1
                strong: true
                active: browser.pickedCount > 0
                label: OrloKit.t("crop_attach", panel.lang)
                       + (browser.pickedCount > 0 ? " (" + browser.pickedCount + ")" : "")
                onActivated: panel.finish(browser.pickedUrls)
            }
            BarButton {
                id: saveButton
                objectName: "filePickerSave"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: panel.saveMode
                strong: true
                active: panel.canSave && !replaceConfirm.visible
                label: OrloKit.t("picker_save", panel.lang)
                onActivated: panel.save()
            }
        }

        // Saving: the name the copy gets, and why it cannot have the one typed.
        Item {
            id: nameBar
            anchors.top: bar.bottom
            width: parent.width
            height: panel.saveMode ? nameBox.height + (nameNote.visible ? nameNote.height + 6 : 0) + 12 : 0
            visible: panel.saveMode
            Rectangle {
                id: nameBox
                objectName: "filePickerNameBox"
                x: 16
                width: parent.width - 32
                height: nameField.implicitHeight + 18
                radius: 10
                color: panel.colors.bgElevated
                border.width: nameField.activeFocus ? 1.5 : 1
                border.color: nameField.activeFocus ? panel.colors.accentBlue : panel.colors.borderSubtle
                TextInput {
                    id: nameField
                    objectName: "filePickerName"
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    font: OrloKit.font("system", 16)
                    color: panel.colors.textPrimary
                    selectionColor: panel.colors.accentBlue
                    selectedTextColor: "white"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: OrloKit.t("picker_save_name", panel.lang)
                    onAccepted: panel.save()
                }
                Text {
                    anchors.fill: nameField
                    verticalAlignment: Text.AlignVCenter
                    visible: nameField.text.length === 0
                    text: OrloKit.t("picker_save_name", panel.lang)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: nameField.font
                    color: panel.colors.textMuted
                }
                TapHandler {
                    onTapped: nameField.forceActiveFocus()
                }
            }
            Text {
                id: nameNote
                objectName: "filePickerNameNote"
                anchors.top: nameBox.bottom
                anchors.topMargin: 6
                x: 20
                width: parent.width - 40
                visible: nameField.text.length > 0 && !panel.canSave
                wrapMode: Text.Wrap
                text: panel.saveTarget === OrloFileBrowserModel.Taken ? OrloKit.t("picker_save_name_taken", panel.lang)
                                                                      : OrloKit.t("picker_save_name_invalid", panel.lang)
                textFormat: Text.PlainText
                font: OrloKit.font("system", 12.5)
                color: panel.colors.accentAmber
            }
        }

        // The folder shown, and the way up from it.
        Item {
            id: folderBar
            anchors.top: nameBar.bottom
            width: parent.width
            height: 40
            Item {
                id: up
                objectName: "filePickerUp"
                x: 6
                width: 40
                height: parent.height
                visible: browser.canGoUp
                Text {
                    anchors.centerIn: parent
                    text: OrloKit.symbol("chevron.left")
                    font: OrloKit.font("symbol", 18, Font.DemiBold)
                    color: panel.colors.accentBlue
                }
                OrloPressable {
                    name: OrloKit.t("a11y_back", panel.lang)
                    onActivated: browser.goUp()
                }
            }
            Text {
                objectName: "filePickerFolder"
                anchors.verticalCenter: parent.verticalCenter
                x: 50
                width: parent.width - 66 - (busyMark.visible ? busyMark.width + 8 : 0)
                elide: Text.ElideMiddle
                text: browser.folderName
                textFormat: Text.PlainText
                font: OrloKit.font("system", 15, Font.Medium)
                color: panel.colors.textSecondary
            }
            // Turns while the folder is read and its rows come in.
            OrloBusySpinner {
                id: busyMark
                objectName: "filePickerBusy"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                visible: browser.busy
                tint: panel.colors.textSecondary
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.6
                color: panel.colors.borderSubtle
            }
        }

        ListView {
            id: list
            objectName: "filePickerList"
            anchors.top: folderBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: browser
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: Item {
                id: row
                required property int index
                required property string name
                required property url url
                required property bool isFolder
                required property bool isImage
                required property int pickNumber
                required property bool pickable
                // Saving, files are there to see what the folder holds; they are not picked.
                readonly property bool blocked: !row.pickable
                                                || (!row.isFolder && row.pickNumber === 0 && panel.maxCount > 1
                                                    && browser.isFull)

                objectName: "filePickerRow_" + row.name
                width: ListView.view.width
                height: 60
                opacity: row.blocked ? 0.45 : 1

                Rectangle {
                    id: thumb
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 44
                    radius: 8
                    color: panel.colors.bgCard
                    clip: true
                    Text {
                        anchors.centerIn: parent
                        visible: picture.status !== Image.Ready
                        text: OrloKit.symbol(row.isFolder ? "folder.fill"
                                                          : row.isImage ? "photo.on.rectangle.angled"
                                                                        : "doc.fill")
                        font: OrloKit.font("symbol", 20)
                        color: row.isFolder ? panel.colors.accentBlue : panel.colors.textSecondary
                    }
                    Image {
                        id: picture
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: row.isImage ? row.url : ""
                        sourceSize: Qt.size(88, 88)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        cache: false
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: thumb.x + thumb.width + 12
                    width: parent.width - x - 56
                    elide: Text.ElideMiddle
                    text: row.name
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 15)
                    color: panel.colors.textPrimary
                }
                // A folder's way in; a picked file's place in the pick.
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    visible: row.isFolder
                    text: OrloKit.symbol("chevron.right")
                    font: OrloKit.font("symbol", 14, Font.DemiBold)
                    color: panel.colors.textMuted
                }
                Rectangle {
                    objectName: "filePickerPick_" + row.name
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    visible: !row.isFolder && panel.maxCount > 1 && !panel.saveMode
                    width: 26
                    height: 26
                    radius: 13
                    color: row.pickNumber > 0 ? panel.colors.accentBlue : "transparent"
                    border.width: row.pickNumber > 0 ? 0 : 1.5
                    border.color: panel.colors.borderStrong
                    Text {
                        anchors.centerIn: parent
                        visible: row.pickNumber > 0
                        text: row.pickNumber
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 13, Font.Bold)
                        color: "white"
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: thumb.x + thumb.width + 12
                    width: parent.width - x
                    height: 0.5
                    color: panel.colors.borderSubtle
                }
                OrloPressable {
                    name: row.name
                    role: row.isFolder || panel.maxCount === 1 ? Accessible.Button : Accessible.CheckBox
                    checkable: !row.isFolder && panel.maxCount > 1
                    checked: row.pickNumber > 0
                    enabled: !row.blocked
                    onActivated: {
                        const file = !row.isFolder
                        const url = row.url
                        if (!browser.activate(row.index))
                            return
                        OrloKit.selectionChanged()
                        // One file to pick: the tap is the pick.
                        if (file && panel.maxCount === 1)
                            panel.finish([url])
                    }
                }
            }
        }

        Text {
            objectName: "filePickerEmpty"
            anchors.centerIn: list
            width: list.width - 56
            visible: list.count === 0 && !browser.busy
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: OrloKit.t(panel.saveMode ? "picker_save_empty_folder" : "picker_empty_folder", panel.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 15)
            color: panel.colors.textSecondary
        }
            // Replacing a file is asked first, over the panel, which it keeps from acting meanwhile.
        Rectangle {
            id: replaceConfirm
            objectName: "filePickerReplaceConfirm"
            property string name
            function ask(fileName) {
                replaceConfirm.name = fileName
                // Keys go to the question meanwhile: the name behind it stays as asked about.
                replaceConfirm.forceActiveFocus()
            }
            function dismiss() {
                replaceConfirm.name = ""
                nameField.forceActiveFocus()
            }
            anchors.fill: parent
            visible: replaceConfirm.name.length > 0
            color: Qt.rgba(0, 0, 0, panel.colors.isDark ? 0.56 : 0.3)
            Keys.onEscapePressed: event => {
                event.accepted = true
                replaceConfirm.dismiss()
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: OrloKit.allMouseButtons
                onWheel: wheel => wheel.accepted = true
            }
            Rectangle {
                id: confirmCard
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 340)
                height: confirmColumn.height + 36
                radius: 14
                color: panel.colors.bgElevated
                border.width: 1
                border.color: panel.colors.borderSubtle
                Column {
                    id: confirmColumn
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 10
                    Text {
                        objectName: "filePickerReplaceTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        text: OrloKit.tf("picker_replace_title_fmt", panel.lang, [replaceConfirm.name])
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 16, Font.DemiBold)
                        color: panel.colors.textPrimary
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: OrloKit.t("picker_replace_detail", panel.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 13.5)
                        color: panel.colors.textSecondary
                    }
                    Item {
                        width: parent.width
                        height: 4
                    }
                    Row {
                        width: parent.width
                        spacing: 10
                        Rectangle {
                            objectName: "filePickerReplaceCancel"
                            width: (parent.width - parent.spacing) / 2
                            height: keepLabel.implicitHeight + 24
                            radius: 13
                            color: panel.colors.bgCard
                            border.width: 1
                            border.color: panel.colors.borderSubtle
                            Text {
                                id: keepLabel
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 12)
                                elide: Text.ElideRight
                                text: OrloKit.t("cancel", panel.lang)
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 14, Font.DemiBold)
                                color: panel.colors.textPrimary
                            }
                            OrloPressable {
                                name: keepLabel.text
                                onActivated: replaceConfirm.dismiss()
                            }
                        }
                        Rectangle {
                            objectName: "filePickerReplace"
                            width: (parent.width - parent.spacing) / 2
                            height: keepLabel.implicitHeight + 24
                            radius: 13
                            color: panel.colors.accentRed
                            Text {
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 12)
                                elide: Text.ElideRight
                                text: OrloKit.t("picker_replace", panel.lang)
                                textFormat: Text.PlainText
                                font: OrloKit.font("system", 14.5, Font.Bold)
                                color: "white"
                            }
                            OrloPressable {
                                name: OrloKit.t("picker_replace", panel.lang)
                                onActivated: panel.replaceAgreed()
                            }
                        }
                    }
                }
            }
        }
    }
}
