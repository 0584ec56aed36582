#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class OrloAppStore;
class QQmlEngine;
class QJSEngine;

// What the chat mode, appearance and voice cards of the settings sheet show and do. The selections are
// pure functions of the stored values; the actions write the phone's settings and hand the PC its
// share through the store. The cards only draw what this answers and forward taps.
class OrloSettingsCardRules : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("store/OrloAppStore.h")
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible on purpose: the engine then makes the instance through create().
    explicit OrloSettingsCardRules(QObject *parent);
    static OrloSettingsCardRules *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // ---- Chat mode ----
    // "ide" when the PC's mode, lower-cased (not trimmed), is "ide"; else "orlo".
    Q_INVOKABLE static QString selectedChatMode(const QString &chatTargetMode);
    Q_INVOKABLE static QVariantList chatModeOptions(const QString &lang);
    Q_INVOKABLE static void chooseChatMode(OrloAppStore *store, const QString &id);

    // ---- Appearance and language ----
    // The stored theme trimmed and lower-cased; "system" when empty.
    Q_INVOKABLE static QString selectedTheme(const QString &uiTheme);
    // The first supported code that prefixes the lower-cased (untrimmed) override, else the sheet's
    // language; "auto" when none does.
    Q_INVOKABLE static QString selectedLanguage(const QString &langOverride, const QString &sheetLang);
    // What the PC is told for a chosen theme: "dark", else "light".
    Q_INVOKABLE static QString themeSentToPc(const QString &id);
    Q_INVOKABLE static QVariantList themeOptions(const QString &lang);
    // The supported languages with their own names, untranslated.
    Q_INVOKABLE static QVariantList languageOptions();
    // Stores the choice, then tells the PC.
    Q_INVOKABLE static void chooseTheme(OrloAppStore *store, const QString &id);
    Q_INVOKABLE static void chooseLanguage(OrloAppStore *store, const QString &code);

    // ---- Voice and behaviour ----
    // The personal-voice row: active (Bool), name, title, badge (the quota text) and showBadge
    // (only while paired).
    Q_INVOKABLE static QVariantMap personalVoiceRow(OrloAppStore *store, const QString &lang);
    // The ten switches in order: key, title, subtitle ("" when none), onPc (Bool) and value.
    Q_INVOKABLE static QVariantList switchRows(OrloAppStore *store, const QString &lang);
    // One switch turned: a PC switch sends exactly its own key; a phone switch only stores its value
    // (handing voice to Siri also stops the phone's playback). False for an unknown key.
    Q_INVOKABLE static bool setSwitch(OrloAppStore *store, const QString &key, bool value);
    // Opens the Shortcuts link; where nothing on this system opens it, a toast names the program's own
    // command-line actions instead. True when the link was handed on.
    Q_INVOKABLE static bool openShortcuts(OrloAppStore *store, const QString &lang);
};
