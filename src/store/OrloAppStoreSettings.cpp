// Settings sync with the PC, and the security and account metadata of the PC's answers.

#include "records/CloudLinkedPc.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// Case and surrounding blanks do not matter: " Auto " counts. An empty string does not, so
// applySettingsFields tests for that separately.
bool isNoLanguageChoice(const QString &value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("auto") || v == QLatin1String("system");
}

// A missing key and a value of another type both give nullopt, which callers take as "not sent".
// An empty string is still a value.
std::optional<QString> stringOf(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Strict on type: 1 or "true" gives nullopt, so the setting keeps its value instead of turning on
// or off.
std::optional<bool> boolOf(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// Takes a bare id string or an object; any other type gives nullopt. An object without an id still
// returns a record, with an empty pcId that the caller has to drop.
std::optional<CloudLinkedPc> linkedPcFrom(const QJsonValue &element) {
    CloudLinkedPc pc;
    if (element.isString()) {
        pc.pcId = element.toString().trimmed();
        pc.name = pc.pcId;
        return pc;
    }
    if (!element.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = element.toObject();
    // The first key that holds a string wins, even a blank one: {"pc_id": 7, "id": "a"} gives "a",
    // but {"pc_id": "", "id": "a"} gives "".
    auto firstString = [&](std::initializer_list<const char *> keys) {
        for (const char *k : keys) {
            if (auto s = stringOf(o, k)) {
                return s->trimmed();
            }
        }
        return QString();
    };
    pc.pcId = firstString({"pc_id", "pcId", "id"});
    pc.name = firstString({"pc_name", "name", "hostname"});
    if (pc.name.isEmpty()) {
        pc.name = pc.pcId;
    }
    // Here presence alone decides: the first key found is used whatever its type, and the later
    // ones are not tried.
    for (const char *k : {"last_seen_at", "last_seen", "updated_at", "linked_at", "paired_at"}) {
        if (o.contains(QLatin1String(k))) {
            pc.lastSeenAt = OrloAppStore::doubleVal(o.value(QLatin1String(k)));
            break;
        }
    }
    pc.platform = firstString({"platform", "os"});
    return pc;
}

} // namespace

void OrloAppStore::updateServerSettings(const QVariantMap &changes) {
    updateServerSettings(QJsonObject::fromVariantMap(changes));
}

// The local values change before the request goes out and are not rolled back if it fails. An
// unpaired phone keeps the change and sends nothing. The request is not awaited, so this returns
// while it is still under way.
void OrloAppStore::updateServerSettings(const QJsonObject &changes) {
    if (changes.isEmpty()) {
        return;
    }
    applyServerSettingsLocally(changes);
    if (!m_prefs->isPaired()) {
        return;
    }
    runSettingsRequest(changes);
}

void OrloAppStore::applyServerSettingsLocally(const QJsonObject &changes) {
    // While this deadline runs, applySettingsFields ignores the PC's states, so one built before
    // the change cannot flip the value back. Each call starts the period anew.
    settingsGuardUntil = QDeadlineTimer(m_timings.settingsGuardMs);

    // One working copy for the whole call: every commit pushes it with all the fields changed so
    // far, and fields not in changes keep their values.
    OrloServerSettings s = m_serverSettings;
    auto commit = [&] {
        setServerSettings(s);
    };
    if (const auto lang = stringOf(changes, "lang")) {
        if (isNoLanguageChoice(*lang)) {
            // "Auto" means no override: the phone follows the PC and the device again. It must not
            // turn into English.
            m_prefs->setLangOverride(lang->trimmed().toLower());
        } else {
            const QString code = normalizeLang(*lang);
            s.lang = code;
            commit();
            // Noted as the PC's language too, so that the PC repeating this code later is not
            // taken for a change made there.
            lastServerLang = code;
            m_prefs->setLangOverride(code);
            refreshUiLang();
        }
    }
    if (const auto theme = stringOf(changes, "ui_theme")) {
        s.uiTheme = *theme;
        commit();
        // Noted even when the preference below stays on "system": a later state saying "light"
        // then equals this value, and applySettingsFields leaves the preference alone.
        lastServerTheme = *theme;
        // The PC knows only light and dark, so following the system is sent as "light"; the phone
        // keeps following the system.
        const bool followsSystem = m_prefs->uiTheme().trimmed().toLower() == QLatin1String("system");
        if (!(followsSystem && *theme == QLatin1String("light"))) {
            m_prefs->setUiTheme(*theme);
        }
    }
    if (const auto v = stringOf(changes, "chat_target_mode")) {
        s.chatTargetMode = *v;
        commit();
    }
    if (const auto v = boolOf(changes, "auto_speak")) {
        s.autoSpeak = *v;
        commit();
    }
    if (const auto v = boolOf(changes, "narrate_ide_tasks")) {
        s.narrateIdeTasks = *v;
        commit();
    }
    if (const auto v = boolOf(changes, "auto_route_pinned")) {
        s.autoRoutePinned = *v;
        commit();
    }
    if (const auto v = boolOf(changes, "passive_hotword")) {
        s.passiveHotword = *v;
        commit();
    }
    if (const auto v = boolOf(changes, "play_on_pc")) {
        s.playOnPc = *v;
        commit();
    }
    if (const auto v = stringOf(changes, "orlo_brain_source")) {
        s.orloBrainSource = *v;
        commit();
    }
    if (const auto v = stringOf(changes, "orlo_api_provider")) {
        s.orloApiProvider = *v;
        commit();
    }
    if (const auto v = stringOf(changes, "orlo_api_model")) {
        s.orloApiModel = *v;
        commit();
    }
    if (const auto v = stringOf(changes, "orlo_api_key")) {
        // Only the fact that a key is set enters the mirror, not its text. A blank key leaves the
        // flag as it was; it does not clear it.
        if (!v->trimmed().isEmpty()) {
            s.orloApiKeySet = true;
            commit();
        }
    }
}

// The changes are taken by value because the coroutine outlives the caller's object across the
// await.
QCoro::Task<> OrloAppStore::runSettingsRequest(QJsonObject changes) {
    QPointer<OrloAppStore> self(this);
    const std::optional<QJsonObject> answer = co_await requestJson(
        QStringLiteral("POST"), QStringLiteral("/api/orlo/settings"), changes, true, 12.0, true, {}, false);
    // The store may be destroyed during the await, so self is tested before any member is touched.
    if (!self || !answer) {
        co_return;
    }
    const QJsonValue ok = answer->value(QLatin1String("ok"));
    if (!ok.isBool() || !ok.toBool()) {
        co_return;
    }
    // Written directly because the guard may still be running, and a refresh would then skip the
    // flag. It also corrects the flag set in advance if the PC says false. The mirror is copied
    // only now, as it may have changed during the await.
    if (const auto keySet = boolOf(*answer, "orlo_api_key_set")) {
        OrloServerSettings s = m_serverSettings;
        s.orloApiKeySet = *keySet;
        setServerSettings(s);
    }
    co_await refreshStateOnce();
}

// Takes over the settings in a state from the PC. During the guard the settings are dropped, not
// kept for later; the next state after it brings them. A field that is missing or of the wrong
// type leaves the old value.
void OrloAppStore::applySettingsFields(const QJsonObject &state) {
    if (!settingsGuardUntil.hasExpired()) {
        return;
    }
    OrloServerSettings s = m_serverSettings;

    // A PC language of "auto" or "system" names no language: it is not taken as English.
    if (const auto lang = stringOf(state, "lang"); lang && !lang->isEmpty() && !isNoLanguageChoice(*lang)) {
        const QString code = normalizeLang(*lang);
        // Only a change on the PC's side replaces the phone's choice. With "en" noted, a state of
        // "vi" sets the override to "vi"; with "vi" already noted, another "vi" leaves an override
        // of "en" alone. With nothing noted yet, the code is only recorded.
        if (!lastServerLang.isEmpty() && lastServerLang != code && m_prefs->langOverride() != code) {
            m_prefs->setLangOverride(code);
        }
        lastServerLang = code;
        s.lang = code;
        refreshUiLang();
    }
    if (const auto theme = stringOf(state, "ui_theme");
        theme && (*theme == QLatin1String("light") || *theme == QLatin1String("dark") ||
                  *theme == QLatin1String("system"))) {
        // Same rule as for the language: with "light" noted, another "light" leaves a preference
        // of "system" or "dark" untouched.
        if (!lastServerTheme.isEmpty() && lastServerTheme != *theme && m_prefs->uiTheme() != *theme) {
            m_prefs->setUiTheme(*theme);
        }
        lastServerTheme = *theme;
        s.uiTheme = *theme;
    }
    // Any other mode is ignored and the current one stays.
    if (const auto v = stringOf(state, "chat_target_mode");
        v && (*v == QLatin1String("orlo") || *v == QLatin1String("ide"))) {
        s.chatTargetMode = *v;
    }
    if (const auto v = boolOf(state, "auto_speak")) {
        s.autoSpeak = *v;
    }
    if (const auto v = boolOf(state, "narrate_ide_tasks")) {
        s.narrateIdeTasks = *v;
    }
    if (const auto v = boolOf(state, "auto_route_pinned")) {
        s.autoRoutePinned = *v;
    }
    if (const auto v = boolOf(state, "passive_hotword")) {
        s.passiveHotword = *v;
    }
    if (const auto v = boolOf(state, "play_on_pc")) {
        s.playOnPc = *v;
    }
    if (const auto v = stringOf(state, "speaker_id")) {
        s.speakerId = *v;
    }
    {
        const QJsonValue voices = state.value(QLatin1String("available_voices"));
        if (voices.isArray()) {
            QStringList list;
            // All or nothing: one entry that is not a string keeps the old voice list, while an
            // empty array passes and clears it.
            bool allStrings = true;
            for (const QJsonValue &e : voices.toArray()) {
                if (!e.isString()) {
                    allStrings = false;
                    break;
                }
                list.append(e.toString());
            }
            if (allStrings) {
                s.availableVoices = list;
            }
        }
    }
    if (const auto v = stringOf(state, "orlo_brain_source")) {
        s.orloBrainSource = *v;
    }
    if (const auto v = stringOf(state, "orlo_api_provider")) {
        s.orloApiProvider = *v;
    }
    if (const auto v = stringOf(state, "orlo_api_model")) {
        s.orloApiModel = *v;
    }
    if (const auto v = boolOf(state, "orlo_api_key_set")) {
        s.orloApiKeySet = *v;
    }
    // Published once, after all fields are read, unlike the local path, which pushes after each
    // field.
    setServerSettings(s);
}

void OrloAppStore::applyTierAndSecurityMetadata(const QJsonObject &answer, OrloAnswerOrigin origin) {
    // Whoever can answer in place of a keyed PC (anyone on the path of a plain answer) must not sign
    // the phone into another account, lock it or change what it may do.
    const bool identity = identityTrusted(origin);

    // 1: this phone's device lock.
    std::optional<bool> locked = boolOf(answer, "device_lock_enabled");
    if (const auto enabled = boolOf(answer, "device_lock_enabled"); enabled && identity) {
        OrloTierInfo tier = m_tierInfo;
        tier.deviceLockEnabled = *enabled;
        setTierInfo(tier);
    }
    // The second name is only a fallback: with device_lock_enabled false and device_locked true,
    // the result is false. The fallback reaches the stored lock flag but not the tier info.
    if (!locked) {
        locked = boolOf(answer, "device_locked");
    }
    if (identity && locked && *locked != m_prefs->deviceLocked()) {
        m_prefs->setDeviceLocked(*locked);
    }

    // 2: the PC's id. Blanks around it do not make it another id.
    std::optional<QString> pcId = stringOf(answer, "paired_pc_id");
    if (!pcId) {
        pcId = stringOf(answer, "pc_id");
    }
    if (pcId) {
        const QString id = pcId->trimmed();
        if (!id.isEmpty() && id != m_prefs->pairedPcId()) {
            m_prefs->syncActivePcIdFromServer(id);
            // Read after the sync, so that it reflects the id just stored.
            lastScopeKey = m_prefs->deviceScopeKey();
        }
    }

    if (!identity) {
        return;
    }

    // 3: the PCs linked to the account.
    const QJsonValue accountValue = answer.value(QLatin1String("account"));
    const QJsonObject account = accountValue.isObject() ? accountValue.toObject() : QJsonObject();
    QJsonValue linked = answer.value(QLatin1String("linked_pcs"));
    // A top-level array wins even when empty; the account's list is used only when there is none.
    if (!linked.isArray()) {
        linked = account.value(QLatin1String("linked_pcs"));
    }
    if (linked.isArray()) {
        QList<CloudLinkedPc> list;
        QSet<QString> seen;
        for (const QJsonValue &e : linked.toArray()) {
            const std::optional<CloudLinkedPc> pc = linkedPcFrom(e);
            if (!pc || pc->pcId.isEmpty()) {
                continue;
            }
            const QString scope = OrloPrefs::sanitizeScopeId(pc->pcId);
            // Duplicates are judged by the sanitized id, so two spellings with the same scope
            // count as one PC, and the first entry is kept.
            if (seen.contains(scope)) {
                continue;
            }
            seen.insert(scope);
            list.append(*pc);
        }
        // Written only on a difference. No array at all leaves the saved list alone, while an
        // empty one clears it.
        if (list != m_prefs->savedCloudLinkedPcs()) {
            m_prefs->setSavedCloudLinkedPcs(list);
        }
    }

    // 4: the signed-in account.
    if (accountValue.isObject()) {
        // An empty email or name is stored and so clears the saved one; a missing field changes
        // nothing.
        if (const auto email = stringOf(account, "email")) {
            m_prefs->setAccountEmail(email->trimmed());
        }
        if (const auto name = stringOf(account, "display_name")) {
            m_prefs->setAccountDisplayName(name->trimmed());
        }
        // Unlike the email and name, a blank token is skipped, so it cannot wipe the saved
        // session.
        if (const auto token = stringOf(account, "session_token"); token && !token->trimmed().isEmpty()) {
            m_prefs->setAccountSessionToken(token->trimmed());
        }
    } else {
        // These flat fields count only without an account object; they do not fill gaps in one.
        if (const auto email = stringOf(answer, "account_email")) {
            m_prefs->setAccountEmail(email->trimmed());
        }
        if (const auto name = stringOf(answer, "account_display_name")) {
            m_prefs->setAccountDisplayName(name->trimmed());
        }
    }
    // 5: a top-level session token wins.
    if (const auto token = stringOf(answer, "session_token"); token && !token->trimmed().isEmpty()) {
        m_prefs->setAccountSessionToken(token->trimmed());
    }
}
