import QtQuick
import QtQuick.Controls.Basic
import Ovalin

// The manual pairing sheet: status card of the current pairing, the typed name, addresses, token and
// optional key, the connection test's result row, test and save, and forgetting the pairing. State and
// actions live in ManualPairingSheetController; the view draws and forwards.
Rectangle {
    id: root

    property QtObject store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    readonly property alias controller: ctl

    signal closeRequested()

    objectName: "manualPairingSheet"
    implicitWidth: 390
    implicitHeight: 800
    color: root.palette.bgPrimary

    ManualPairingSheetController {
        id: ctl
        objectName: "manualController"
        store: root.store
        lang: root.lang
        onCloseRequested: root.closeRequested()
    }

    Component.onCompleted: ctl.appear()
    Component.onDestruction: ctl.disappear()

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // ---- navigation bar ----
    Item {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 44
        Text {
            objectName: "manualClose"
            anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
            text: OrloKit.t("close", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 16)
            color: root.palette.textSecondary
            OrloPressable {
                name: OrloKit.t("close", root.lang)
                anchors.margins: -8
                onActivated: ctl.close()
            }
        }
        Text {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 180)
            elide: Text.ElideRight
            text: OrloKit.t("manual_pair_title", root.lang)
            textFormat: Text.PlainText
            font: OrloKit.font("system", 17, Font.DemiBold)
            color: root.palette.textPrimary
        }
    }

    // One labelled input: label above a rounded field.
    component Field: Column {
        id: field
        property string label: ""
        property string placeholder: ""
        property string value: ""
        property bool monospaced: false
        property bool masked: false
        property bool hasTrailing: false
        property string trailingSymbol: ""
        property string fieldName: ""
        signal edited(string text)
        signal trailingTapped()
        width: parent ? parent.width : 0
        spacing: 5
        Text {
            text: field.label
            textFormat: Text.PlainText
            font: OrloKit.font("system", 12, Font.Medium)
            color: root.palette.textMuted
        }
        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: parent.width - (field.hasTrailing ? trailing.width + 8 : 0)
                height: input.implicitHeight + 20
                radius: 11
                color: root.palette.bgElevated
                border.width: 1
                border.color: root.palette.borderSubtle
                TextField {
                    id: input
                    objectName: field.fieldName
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: null
                    text: field.value
                    placeholderText: field.placeholder
                    placeholderTextColor: root.palette.textMuted
                    color: root.palette.textPrimary
                    selectByMouse: true
                    font: field.monospaced ? OrloKit.font("DejaVu Sans Mono", 14) : OrloKit.font("system", 14)
                    echoMode: field.masked ? TextInput.Password : TextInput.Normal
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: field.label
                    Accessible.description: field.placeholder
                    onTextEdited: field.edited(text)
                    // Read through the stand-in below, named by its label: Qt would give the text of a
                    // masked field (the token, the key) in clear.
                    Accessible.ignored: true
                }
                OrloMaskedTextAccessible {
                    objectName: field.fieldName + "Accessible"
                    anchors.fill: input
                    input: input
                    Accessible.name: field.label
                }
            }
            Text {
                id: trailing
                visible: field.hasTrailing
                objectName: field.fieldName + "Reveal"
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol(field.trailingSymbol)
                font: OrloKit.font("symbol", 14, Font.Medium)
                color: root.palette.textMuted
                OrloPressable {
                    name: OrloKit.t(field.trailingSymbol === "eye.slash" ? "a11y_hide_password" : "a11y_show_password", root.lang)
                    anchors.margins: -8
                    onActivated: field.trailingTapped()
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: column.height + 10 + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 18
            y: 10
            width: scroller.width - 36
            spacing: 14

            // ---- status card ----
            Rectangle {
                objectName: "manualStatusCard"
                width: parent.width
                height: cardColumn.height + 28
                radius: 14
                color: root.palette.bgCard
                border.width: 1
                border.color: root.palette.borderSubtle
                Column {
                    id: cardColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 5
                    Item {
                        width: parent.width
                        height: Math.max(cardTitle.implicitHeight, endpoint.implicitHeight)
                        Rectangle {
                            objectName: "manualDot"
                            width: 9
                            height: 9
                            radius: 4.5
                            anchors.verticalCenter: parent.verticalCenter
                            color: ctl.dotTone === "connected" ? root.palette.accentGreen
                                 : ctl.dotTone === "paired" ? root.palette.accentAmber
                                 : root.palette.textMuted
                        }
                        Text {
                            id: cardTitle
                            objectName: "manualCardTitle"
                            x: 17
                            width: parent.width - 17 - (endpoint.visible ? endpoint.width + 8 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            text: ctl.cardTitle
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14.5, Font.DemiBold)
                            color: root.palette.textPrimary
                        }
                        Text {
                            id: endpoint
                            objectName: "manualEndpoint"
                            visible: ctl.endpointLabel.length > 0
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            width: Math.min(implicitWidth, parent.width * 0.55)
                            elide: Text.ElideLeft
                            text: ctl.endpointLabel
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 11.5, Font.Medium)
                            color: root.palette.textMuted
                        }
                    }
                    Text {
                        objectName: "manualAddresses"
                        width: parent.width
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: ctl.addressLines
                        textFormat: Text.PlainText
                        font: OrloKit.font("DejaVu Sans Mono", 11.5)
                        color: root.palette.textMuted
                    }
                }
            }

            // ---- inputs ----
            Rectangle {
                objectName: "manualInputCard"
                width: parent.width
                height: inputs.height + 28
                radius: 16
                color: root.palette.bgCard
                border.width: 1
                border.color: root.palette.borderSubtle
                Column {
                    id: inputs
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 12
                    Field {
                        fieldName: "manualName"
                        label: OrloKit.t("manual_name", root.lang)
                        placeholder: "Ovalin-PC"
                        value: ctl.nameInput
                        onEdited: text => ctl.nameInput = text
                    }
                    Field {
                        fieldName: "manualLan"
                        label: OrloKit.t("manual_lan_url", root.lang)
                        placeholder: "http://192.168.1.x:18788"
                        monospaced: true
                        value: ctl.lanInput
                        onEdited: text => ctl.lanInput = text
                    }
                    Field {
                        fieldName: "manualExt"
                        label: OrloKit.t("manual_ext_url", root.lang)
                        placeholder: "http://100.x.x.x:18788"
                        monospaced: true
                        value: ctl.extInput
                        onEdited: text => ctl.extInput = text
                    }
                    Field {
                        fieldName: "manualToken"
                        label: OrloKit.t("manual_token", root.lang)
                        placeholder: "Token"
                        monospaced: true
                        masked: !ctl.revealToken
                        hasTrailing: true
                        trailingSymbol: ctl.revealToken ? "eye.slash" : "eye"
                        value: ctl.tokenInput
                        onEdited: text => ctl.tokenInput = text
                        onTrailingTapped: ctl.revealToken = !ctl.revealToken
                    }
                    Field {
                        fieldName: "manualKey"
                        label: OrloKit.t("manual_key", root.lang)
                        monospaced: true
                        masked: true
                        value: ctl.keyInput
                        onEdited: text => ctl.keyInput = text
                    }
                }
            }

            // ---- result row ----
            Rectangle {
                id: result
                objectName: "manualResult"
                visible: ctl.statusMessage.length > 0
                width: parent.width
                height: resultRow.height + 20
                radius: 12
                readonly property color tone: ctl.statusIsSuccess ? root.palette.accentGreen : root.palette.accentAmber
                color: root.withAlpha(tone, 0.14)
                border.width: 1
                border.color: root.withAlpha(tone, 0.32)
                Row {
                    id: resultRow
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Item {
                        id: resultIcon
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        BusyIndicator {
                            visible: ctl.isTesting
                            running: true
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            scale: 0.8
                        }
                        Text {
                            visible: !ctl.isTesting
                            anchors.centerIn: parent
                            text: OrloKit.symbol(ctl.statusIsSuccess ? "checkmark.circle.fill" : "exclamationmark.triangle.fill")
                            font: OrloKit.font("symbol", 14, Font.DemiBold)
                            color: result.tone
                        }
                    }
                    Text {
                        objectName: "manualResultText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - resultIcon.width - 8
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: ctl.statusMessage
                        font: OrloKit.font("system", 13, Font.Medium)
                        color: root.palette.textPrimary
                    }
                }
            }

            // ---- test and save ----
            Row {
                width: parent.width
                spacing: 10
                Rectangle {
                    objectName: "manualTest"
                    width: (parent.width - 10) / 2
                    height: Math.max(testRow.height, saveLabel.height) + 24
                    radius: 13
                    color: root.palette.bgCard
                    border.width: 1
                    border.color: root.palette.borderSubtle
                    opacity: ctl.isTesting ? 0.6 : 1
                    Row {
                        id: testRow
                        anchors.centerIn: parent
                        spacing: 6
                        BusyIndicator {
                            visible: ctl.isTesting
                            running: true
                            width: 20
                            height: 20
                            scale: 0.75
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            visible: !ctl.isTesting
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.symbol("waveform.path.ecg")
                            font: OrloKit.font("symbol", 13.5, Font.DemiBold)
                            color: root.palette.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: OrloKit.t("manual_test_btn", root.lang)
                            textFormat: Text.PlainText
                            font: OrloKit.font("system", 14, Font.DemiBold)
                            color: root.palette.textPrimary
                        }
                    }
                    OrloPressable {
                        name: OrloKit.t("manual_test_btn", root.lang)
                        enabled: !ctl.isTesting
                        onActivated: ctl.tapTest()
                    }
                }
                Rectangle {
                    objectName: "manualSave"
                    width: (parent.width - 10) / 2
                    height: Math.max(testRow.height, saveLabel.height) + 24
                    radius: 13
                    color: root.palette.accentBlue
                    Text {
                        id: saveLabel
                        anchors.centerIn: parent
                        text: OrloKit.t("manual_save_btn", root.lang)
                        textFormat: Text.PlainText
                        font: OrloKit.font("system", 14.5, Font.Bold)
                        color: "white"
                    }
                    OrloPressable {
                        name: saveLabel.text
                        onActivated: ctl.tapSave()
                    }
                }
            }

            // ---- forget ----
            Rectangle {
                objectName: "manualUnpair"
                visible: ctl.isPaired
                width: parent.width
                height: unpairLabel.height + 22
                radius: 13
                color: root.withAlpha(root.palette.accentRed, 0.12)
                border.width: 1
                border.color: root.withAlpha(root.palette.accentRed, 0.28)
                Text {
                    id: unpairLabel
                    anchors.centerIn: parent
                    text: OrloKit.t("manual_unpair_btn", root.lang)
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 14, Font.DemiBold)
                    color: root.palette.accentRed
                }
                OrloPressable {
                    name: unpairLabel.text
                    onActivated: ctl.tapUnpair()
                }
            }
        }
    }
}
