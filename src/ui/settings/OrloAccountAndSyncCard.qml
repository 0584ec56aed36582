import QtQuick
import Ovalin

// The account tab of the hub card: signed in, who it is, the PCs linked to the account and sync and
// sign-out; signed out, Google sign-in and the e-mail form. Every action's returned message shows in
// the line at the foot; the fields go to the store as typed.
Column {
    id: card
    objectName: "accountAndSyncCard"

    property var store: null
    property var palette: OrloKit.paletteFor("light")
    property string lang: "en"
    property OrloSettingsSheetController controller: null
    readonly property OrloSettingsSheetController ctl: card.controller
    readonly property bool busy: card.store ? card.store.isAccountBusy : false
    readonly property bool waitingForGoogle: card.store ? card.store.isGoogleSignInWaiting : false
    readonly property var linked: card.store ? card.store.linkedPcsModel : null

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    function tr(key) { return OrloKit.t(key, card.lang) }

    spacing: 10

    OrloSettingsSectionTitle {
        title: card.tr("account_sync_title")
        icon: "person.crop.circle.badge.checkmark"
        palette: card.palette
    }

    // ---- Signed in ----
    Column {
        objectName: "accountSignedIn"
        visible: card.ctl && card.ctl.isSignedIn
        width: parent.width
        spacing: 10

        Column {
            width: parent.width
            spacing: 3
            Text {
                text: card.tr("account_signed_in_as")
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11)
                color: card.palette.textMuted
            }
            Text {
                objectName: "accountDisplayName"
                width: parent.width
                visible: text.length > 0
                text: card.store ? card.store.prefs.accountDisplayName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: OrloKit.font("system", 13.5, Font.Bold)
                color: card.palette.textPrimary
            }
            Text {
                objectName: "accountEmail"
                width: parent.width
                text: card.ctl ? card.ctl.trimmedEmail : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: OrloKit.font("system", 12)
                color: card.palette.textSecondary
            }
        }

        Column {
            objectName: "linkedPcs"
            visible: card.linked !== null && card.linked.count > 0
            width: parent.width
            spacing: 6
            Text {
                text: OrloKit.tf("account_cloud_linked_pcs_fmt", card.lang, [card.linked ? card.linked.count : 0])
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11, Font.DemiBold)
                color: card.palette.textMuted
            }
            Repeater {
                model: card.linked
                delegate: Rectangle {
                    id: linkedRow
                    required property string pcId
                    required property string name
                    required property int index
                    readonly property bool current: card.store && card.ctl ? card.ctl.isCurrentScope(linkedRow.pcId, card.store.prefs.deviceScopeKey) : false
                    objectName: "linkedPc_" + index
                    width: parent.width
                    height: Math.max(24, lines.implicitHeight) + 12
                    radius: 9
                    antialiasing: true
                    color: card.palette.bgElevated
                    border.width: 1
                    border.color: card.palette.borderSubtle
                    Text {
                        id: pcIcon
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        text: OrloKit.symbol(linkedRow.current ? "checkmark.circle.fill" : "desktopcomputer")
                        font: OrloKit.font("symbol", 12.5, Font.DemiBold)
                        color: linkedRow.current ? card.palette.accentGreen : card.palette.accentBlue
                    }
                    Column {
                        id: lines
                        anchors.left: pcIcon.right
                        anchors.leftMargin: 8
                        anchors.right: activeBadge.visible ? activeBadge.left : trash.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: linkedRow.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("system", 12, linkedRow.current ? Font.Bold : Font.Medium)
                            color: card.palette.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: card.ctl ? card.ctl.prefixOf(linkedRow.pcId, 16) : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: OrloKit.font("monospace", 10)
                            color: card.palette.textMuted
                        }
                    }
                    OrloSettingsBadge {
                        id: activeBadge
                        visible: linkedRow.current
                        anchors.right: trash.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        palette: card.palette
                        color: card.tint(card.palette.accentGreen, 0.16)
                        text: card.tr("plan_active_badge")
                        textColor: card.palette.accentGreen
                        fontSize: 9.5
                        horizontalPadding: 6
                    }
                    Rectangle {
                        id: trash
                        objectName: "linkedPcRemove_" + linkedRow.index
                        anchors.right: parent.right
                        anchors.rightMargin: 9
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        radius: 12
                        antialiasing: true
                        color: card.tint(card.palette.accentRed, 0.10)
                        opacity: card.busy ? 0.5 : 1
                        Text {
                            anchors.centerIn: parent
                            text: OrloKit.symbol("trash")
                            font: OrloKit.font("symbol", 11.5, Font.DemiBold)
                            color: card.tint(card.palette.accentRed, 0.85)
                        }
                        OrloPressable {
                            name: OrloKit.tf("a11y_remove_pc_fmt", card.lang, [linkedRow.name])
                            enabled: !card.busy
                            onActivated: card.ctl.removeLinkedPc(linkedRow.pcId)
                        }
                    }
                }
            }
        }

        Row {
            width: parent.width
            spacing: 8
            OrloSettingsButton {
                objectName: "accountSyncButton"
                width: (parent.width - 8) / 2
                title: card.tr("account_sync_btn")
                color: "#2563EB"
                ink: "white"
                weight: Font.Bold
                active: !card.busy
                onTapped: card.ctl.syncAccount()
            }
            OrloSettingsButton {
                objectName: "accountLogoutButton"
                width: (parent.width - 8) / 2
                title: card.tr("account_logout_btn")
                color: card.palette.bgElevated
                ink: card.palette.accentRed
                weight: Font.DemiBold
                active: !card.busy
                onTapped: card.ctl.signOut()
            }
        }
    }

    // ---- Signed out ----
    Column {
        objectName: "accountSignedOut"
        visible: card.ctl && !card.ctl.isSignedIn
        width: parent.width
        spacing: 10

        Text {
            width: parent.width
            text: card.tr("account_not_signed_in")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: OrloKit.font("system", 11.5)
            color: card.palette.textMuted
        }

        Rectangle {
            objectName: "accountGoogleButton"
            width: parent.width
            height: Math.max(20, googleText.implicitHeight) + 19
            radius: 10
            antialiasing: true
            color: card.palette.bgElevated
            border.width: 1.1
            border.color: card.palette.borderSubtle
            opacity: card.busy ? 0.5 : 1
            Row {
                anchors.centerIn: parent
                spacing: 8
                OrloGoogleBadgeView {
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: googleText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.tr("account_google_continue_btn")
                    textFormat: Text.PlainText
                    font: OrloKit.font("system", 12.8, Font.Bold)
                    color: card.palette.textPrimary
                }
            }
            OrloPressable {
                name: googleText.text
                enabled: !card.busy
                onActivated: card.ctl.googleSignIn()
            }
        }

        // While the browser sign-in waits for its answer, the user can give it up.
        Row {
            objectName: "accountGoogleWaiting"
            visible: card.waitingForGoogle
            width: parent.width
            spacing: 8
            Text {
                width: parent.width - cancelGoogle.width - 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.tr("account_google_waiting")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: OrloKit.font("system", 11.5, Font.Medium)
                color: card.palette.textSecondary
            }
            OrloSettingsButton {
                id: cancelGoogle
                objectName: "accountGoogleCancel"
                title: card.tr("Cancel")
                color: card.palette.bgElevated
                ink: card.palette.accentRed
                weight: Font.DemiBold
                onTapped: card.ctl.cancelGoogleSignIn()
            }
        }

        Item {
            width: parent.width
            height: orText.implicitHeight + 4
            Rectangle {
                anchors.left: parent.left
                anchors.right: orText.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: card.palette.borderSubtle
            }
            Text {
                id: orText
                anchors.centerIn: parent
                text: card.tr("account_or_use_email")
                textFormat: Text.PlainText
                font: OrloKit.font("system", 11, Font.Medium)
                color: card.palette.textMuted
            }
            Rectangle {
                anchors.left: orText.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: card.palette.borderSubtle
            }
        }

        OrloSettingsTextField {
            objectName: "accountEmailField"
            width: parent.width
            palette: card.palette
            placeholder: card.tr("account_email_placeholder")
            emailKeyboard: true
            text: card.ctl ? card.ctl.accountEmailDraft : ""
            onEdited: t => card.ctl.accountEmailDraft = t
        }
        Rectangle {
            width: parent.width
            height: passwordField.implicitHeight
            radius: 8
            antialiasing: true
            color: card.palette.bgElevated
            OrloSettingsTextField {
                id: passwordField
                objectName: "accountPasswordField"
                anchors.left: parent.left
                anchors.right: eye.left
                color: "transparent"
                palette: card.palette
                placeholder: card.tr("account_password_placeholder")
                secret: true
                revealed: card.ctl ? card.ctl.showAccountPassword : false
                text: card.ctl ? card.ctl.accountPasswordDraft : ""
                onEdited: t => card.ctl.accountPasswordDraft = t
            }
            Text {
                id: eye
                objectName: "accountPasswordEye"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: OrloKit.symbol(card.ctl && card.ctl.showAccountPassword ? "eye.slash" : "eye")
                font: OrloKit.font("symbol", 12)
                color: card.palette.textMuted
                OrloPressable {
                    name: OrloKit.t(card.ctl && card.ctl.showAccountPassword ? "a11y_hide_password" : "a11y_show_password", card.lang)
                    onActivated: card.ctl.togglePasswordShown()
                }
            }
        }
        OrloSettingsTextField {
            objectName: "accountNameField"
            width: parent.width
            palette: card.palette
            placeholder: card.tr("account_display_name_placeholder")
            text: card.ctl ? card.ctl.accountNameDraft : ""
            onEdited: t => card.ctl.accountNameDraft = t
        }

        Row {
            width: parent.width
            spacing: 8
            OrloSettingsButton {
                objectName: "accountLoginButton"
                width: (parent.width - 8) / 2
                title: card.tr("account_login_btn")
                color: card.palette.primaryCtaBg
                ink: card.palette.primaryCtaText
                weight: Font.Bold
                active: !card.busy
                onTapped: card.ctl.signIn()
            }
            OrloSettingsButton {
                objectName: "accountRegisterButton"
                width: (parent.width - 8) / 2
                title: card.tr("account_register_btn")
                color: card.palette.bgElevated
                ink: card.palette.textPrimary
                weight: Font.DemiBold
                active: !card.busy
                onTapped: card.ctl.registerAccount()
            }
        }
    }

    Text {
        objectName: "accountFeedback"
        visible: card.ctl && card.ctl.hasAccountFeedback
        width: parent.width
        text: card.ctl ? card.ctl.accountFeedbackMsg : ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: OrloKit.font("system", 11.5, Font.Medium)
        color: card.palette.textSecondary
    }
}
