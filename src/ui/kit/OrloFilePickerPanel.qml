import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovalin

// The in-window file picker, for desktops without a file chooser of their own: a panel over the whole
// window with the picker's folder, its folders and the files its filter takes (pictures as thumbnails).
// With a limit of one a tap picks the file; otherwise taps pick up to maxCount files in order, numbered,
// and "Attach" hands them over together. Modal: every press, drag and wheel over the window stays with
// the panel, and closing it without a pick (Cancel, Escape) is a cancel.
Popup {
    id: panel

    // The kit's colours and language.
    property var colors: OrloKit.paletteFor("light")
    property string lang: "en"
    property string title
    property url startFolder
    property var nameFilters: []
    property int maxCount: 1
    readonly property alias browser: browser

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

    objectName: "filePickerPanel"
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    // The panel covers the window; nothing to dim.
    T.Overlay.modal: Item {}

    onAboutToShow: {
        panel.answered = false
        browser.clearPicked()
        browser.openFolderUrl(panel.startFolder)
        browser.reload()
        list.positionViewAtBeginning()
    }
    onClosed: {
        if (!panel.answered)
            panel.cancelled()
    }

    OrloFileBrowserModel {
        id: browser
        nameFilters: panel.nameFilters
        maxCount: panel.maxCount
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
        MouseArea {
            anchors.fill: parent
            enabled: bb.active
            onClicked: bb.activated()
        }
    }

    contentItem: Item {
        // Every press, drag and wheel on the panel stays on it, also where it shows nothing.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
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
                width: Math.max(0, parent.width - 2 * Math.max(120, attach.width + 8))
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
        }

        // The folder shown, and the way up from it.
        Item {
            id: folderBar
            anchors.top: bar.bottom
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
                MouseArea {
                    anchors.fill: parent
                    onClicked: browser.goUp()
                }
            }
            Text {
                objectName: "filePickerFolder"
                anchors.verticalCenter: parent.verticalCenter
                x: 50
                width: parent.width - 66
                elide: Text.ElideMiddle
                text: browser.folderName
                textFormat: Text.PlainText
                font: OrloKit.font("system", 15, Font.Medium)
                color: panel.colors.textSecondary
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
                readonly property bool blocked: !row.isFolder && row.pickNumber === 0 && panel.maxCount > 1
                                                && browser.isFull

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
                    visible: !row.isFolder && panel.maxCount > 1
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
                MouseArea {
                    anchors.fill: parent
                    enabled: !row.blocked
                    onClicked: {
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
            visible: list.count === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: OrloKit.t("picker_empty_folder", panel.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 15)
            color: panel.colors.textSecondary
        }
    }
}
