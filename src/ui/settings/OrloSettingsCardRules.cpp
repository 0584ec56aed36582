/*
 * Answers what the settings cards display and carries out the choices made on them, without
 * holding any state of its own. Phone values are read from and written to the store's prefs, while
 * PC values are read from serverSettings() and changed by handing updateServerSettings() an object
 * with just the changed key. The switch table drives both the listing and the routing of a change:
 * its onPc flag decides which of the two sides setSwitch() writes to. The actions accept a null
 * store and then do nothing.
 */
#include "ui/settings/OrloSettingsCardRules.h"

#include "platform/OrloUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QUrl>

namespace {

// The id and title pair is the shape shared by the chat mode, theme and language lists.
QVariantMap option(const QString &id, const QString &title) {
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

// One row of the switch table. The key names the switch towards the view and, for a PC switch, is
// also the JSON field sent; title and subtitle are translation keys, and an empty subtitle means
// there is none.
struct SwitchSpec {
    const char *key;
    const char *title;
    const char *subtitle;
    bool onPc;
};

// The switches in the order the card lists them; PC switches carry the PC's setting name.
constexpr SwitchSpec kSwitches[] = {
    {"auto_route_pinned", "Auto-route pinned sessions", "Switch to pinned session with matching topic", true},
    {"auto_speak", "Auto-speak responses", "Speak replies aloud automatically", true},
    {"narrate_ide_tasks", "Narrate task progress", "Notify when Agent is working", true},
    {"playOnPhone", "Play audio on phone", "", false},
    {"play_on_pc", "Play audio on PC speaker", "", true},
    {"continuousVoice", "Continuous voice mode", "", false},
    {"showLiveTasks", "Live task cards", "", false},
    {"passive_hotword", "Always-on hotword (PC)", "", true},
    {"autoCorrectEnabled", "Auto-correct", "Auto-correct & suggestions while typing", false},
    {"siriPriorityMode", "Hand voice to Siri",
     "Mute Orlo phone speech and let Siri / Apple Intelligence capture commands and speak replies", false},
};

// The match is case-sensitive and exact; null means that no such switch exists, which setSwitch()
// turns into a refusal.
const SwitchSpec *switchFor(const QString &key) {
    for (const SwitchSpec &s : kSwitches) {
        if (key == QLatin1String(s.key)) {
            return &s;
        }
    }
    return nullptr;
}

// Requires a non-null store, which switchRows() checks first. The keys are matched by hand, so a
// switch added to kSwitches needs a branch here too, or its row reads as off.
bool switchValue(OrloAppStore *store, const QString &key) {
    const OrloServerSettings &pc = store->serverSettings();
    const OrloPrefs *prefs = store->prefs();
    if (key == QLatin1String("auto_route_pinned"))
        return pc.autoRoutePinned;
    if (key == QLatin1String("auto_speak"))
        return pc.autoSpeak;
    if (key == QLatin1String("narrate_ide_tasks"))
        return pc.narrateIdeTasks;
    if (key == QLatin1String("play_on_pc"))
        return pc.playOnPc;
    if (key == QLatin1String("passive_hotword"))
        return pc.passiveHotword;
    if (key == QLatin1String("playOnPhone"))
        return prefs->playOnPhone();
    if (key == QLatin1String("continuousVoice"))
        return prefs->continuousVoice();
    if (key == QLatin1String("showLiveTasks"))
        return prefs->showLiveTasks();
    if (key == QLatin1String("autoCorrectEnabled"))
        return prefs->autoCorrectEnabled();
    if (key == QLatin1String("siriPriorityMode"))
        return prefs->siriPriorityMode();
    return false;
}

} // namespace

OrloSettingsCardRules::OrloSettingsCardRules(QObject *parent) : QObject(parent) {}

// The engine becomes the parent, so the instance is destroyed along with it.
OrloSettingsCardRules *OrloSettingsCardRules::create(QQmlEngine *qmlEngine, QJSEngine *) {
    return new OrloSettingsCardRules(qmlEngine);
}

QString OrloSettingsCardRules::selectedChatMode(const QString &chatTargetMode) {
    return chatTargetMode.toLower() == QLatin1String("ide") ? QStringLiteral("ide") : QStringLiteral("orlo");
}

QVariantList OrloSettingsCardRules::chatModeOptions(const QString &lang) {
    return {option(QStringLiteral("orlo"), OrloI18n::t(QStringLiteral("Talk to Orlo"), lang)),
            option(QStringLiteral("ide"), OrloI18n::t(QStringLiteral("Direct with Agent"), lang))};
}

void OrloSettingsCardRules::chooseChatMode(OrloAppStore *store, const QString &id) {
    // Ids are compared exactly here, unlike in selectedChatMode(), so "IDE" is ignored and does
    // not reach the PC.
    if (store == nullptr || (id != QLatin1String("orlo") && id != QLatin1String("ide"))) {
        return;
    }
    store->updateServerSettings(QJsonObject{{QStringLiteral("chat_target_mode"), id}});
}

QString OrloSettingsCardRules::selectedTheme(const QString &uiTheme) {
    // A name outside themeOptions() passes through as it is, and then matches none of the offered
    // entries.
    const QString v = uiTheme.trimmed().toLower();
    return v.isEmpty() ? QStringLiteral("system") : v;
}

QString OrloSettingsCardRules::selectedLanguage(const QString &langOverride, const QString &sheetLang) {
    // The sheet's language is consulted only when the override is empty, not when the override
    // fails to match a supported code.
    const QString value = (langOverride.isEmpty() ? sheetLang : langOverride).toLower();
    const QList<OrloI18n::LanguageOption> &languages = OrloI18n::supportedLanguages();
    for (const OrloI18n::LanguageOption &l : languages) {
        // Prefix matching lets a regional code select its base language: with "vi" supported,
        // "VI-vn" becomes "vi-vn" and gives "vi". The first match wins, so the list order matters
        // if one code begins with another.
        if (value.startsWith(l.code)) {
            return l.code;
        }
    }
    // With no match the first supported language is shown as selected; "auto" is left for an empty
    // list.
    return languages.isEmpty() ? QStringLiteral("auto") : languages.constFirst().code;
}

QString OrloSettingsCardRules::themeSentToPc(const QString &id) {
    // The PC gets just two values, so "system" is sent as "light" whatever the phone is showing at
    // that moment.
    return id == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light");
}

QVariantList OrloSettingsCardRules::themeOptions(const QString &lang) {
    return {option(QStringLiteral("system"), OrloI18n::t(QStringLiteral("System"), lang)),
            option(QStringLiteral("light"), OrloI18n::t(QStringLiteral("Light"), lang)),
            option(QStringLiteral("dark"), OrloI18n::t(QStringLiteral("Dark"), lang))};
}

QVariantList OrloSettingsCardRules::languageOptions() {
    QVariantList out;
    for (const OrloI18n::LanguageOption &l : OrloI18n::supportedLanguages()) {
        out.append(option(l.code, l.nativeName));
    }
    return out;
}

void OrloSettingsCardRules::chooseTheme(OrloAppStore *store, const QString &id) {
    if (store == nullptr || id.isEmpty()) {
        return;
    }
    // The phone keeps the exact choice, and "system" would be lost if the value sent to the PC
    // were stored instead.
    store->prefs()->setUiTheme(id);
    store->updateServerSettings(QJsonObject{{QStringLiteral("ui_theme"), themeSentToPc(id)}});
}

void OrloSettingsCardRules::chooseLanguage(OrloAppStore *store, const QString &code) {
    if (store == nullptr || code.isEmpty()) {
        return;
    }
    store->prefs()->setLangOverride(code);
    store->updateServerSettings(QJsonObject{{QStringLiteral("lang"), code}});
}

QVariantMap OrloSettingsCardRules::personalVoiceRow(OrloAppStore *store, const QString &lang) {
    // The row's own texts are chosen here between Vietnamese and English instead of going through
    // the translation table, so other languages get the English ones.
    const bool vi = lang.toLower().startsWith(QLatin1String("vi"));
    QVariantMap row{
        {QStringLiteral("title"),
         vi ? QStringLiteral("Giọng Trợ Lý Cá Nhân") : QStringLiteral("Personal Voice")},
        {QStringLiteral("active"), false},
        {QStringLiteral("name"), vi ? QStringLiteral("Orlo mặc định") : QStringLiteral("Default Orlo")},
        {QStringLiteral("badge"), QString()},
        {QStringLiteral("showBadge"), false},
    };
    // Without a store the row is still complete, with the default name and no badge, so the view
    // finds all five keys.
    if (store == nullptr) {
        return row;
    }
    const PersonalVoiceState &state = store->personalVoiceState();
    if (const std::optional<PersonalVoiceItem> active = state.activeVoiceItem()) {
        row.insert(QStringLiteral("active"), true);
        row.insert(QStringLiteral("name"), active->name);
    }
    // The badge text is filled in even when unpaired; showBadge alone tells the view whether to
    // draw it.
    row.insert(QStringLiteral("badge"), state.quotaBadgeText());
    row.insert(QStringLiteral("showBadge"), store->prefs()->isPaired());
    return row;
}

QVariantList OrloSettingsCardRules::switchRows(OrloAppStore *store, const QString &lang) {
    QVariantList out;
    for (const SwitchSpec &s : kSwitches) {
        const QString key = QString::fromLatin1(s.key);
        const QString subtitle = QString::fromUtf8(s.subtitle);
        out.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("title"), OrloI18n::t(QString::fromUtf8(s.title), lang)},
            {QStringLiteral("subtitle"), subtitle.isEmpty() ? QString() : OrloI18n::t(subtitle, lang)},
            {QStringLiteral("onPc"), s.onPc},
            {QStringLiteral("value"), store != nullptr && switchValue(store, key)},
        });
    }
    return out;
}

bool OrloSettingsCardRules::setSwitch(OrloAppStore *store, const QString &key, bool value) {
    const SwitchSpec *spec = switchFor(key);
    // Both checks come before the write, so a key outside the table is not forwarded to the PC.
    if (store == nullptr || spec == nullptr) {
        return false;
    }
    if (spec->onPc) {
        store->updateServerSettings(QJsonObject{{key, value}});
        return true;
    }
    OrloPrefs *prefs = store->prefs();
    // A phone switch needs its own branch, because prefs have one setter per value. A table entry
    // without a branch would return true with nothing stored.
    if (key == QLatin1String("playOnPhone")) {
        prefs->setPlayOnPhone(value);
    } else if (key == QLatin1String("continuousVoice")) {
        prefs->setContinuousVoice(value);
    } else if (key == QLatin1String("showLiveTasks")) {
        prefs->setShowLiveTasks(value);
    } else if (key == QLatin1String("autoCorrectEnabled")) {
        prefs->setAutoCorrectEnabled(value);
    } else if (key == QLatin1String("siriPriorityMode")) {
        prefs->setSiriPriorityMode(value); // also turns phone playback off when it goes on
        // Playback is stopped only when the switch goes on; turning it off leaves the current
        // audio alone.
        if (value) {
            store->stopTtsPlayback();
        }
    }
    return true;
}

bool OrloSettingsCardRules::openShortcuts(OrloAppStore *store, const QString &lang) {
    if (store == nullptr) {
        return false;
    }
    OrloUrlOpener *opener = store->urlOpener();
    // A missing opener and a refused link end in the same toast and a false result.
    if (opener != nullptr && opener->openUrl(QUrl(QStringLiteral("shortcuts://")))) {
        return true;
    }
    store->showToast(OrloI18n::t(QStringLiteral("shortcuts_unavailable_toast"), lang));
    return false;
}
