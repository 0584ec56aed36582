// E-mail sign-in, registration, sign-out and sync (the PC first, the cloud when the PC is silent),
// and the removal of saved and linked PCs.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/account/OrloBusyHold.h"
#include "store/account/OrloCloudResponse.h"
#include "store/OrloAppStore.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kPlatform = QStringLiteral("ios");

bool isVi(const QString &lang) {
    return lang == QLatin1String("vi");
}

// Compares by scope key: pcId is sanitized here, while scope must already have been through
// sanitizeScopeId. Two spellings that sanitize to the same key count as the same PC.
bool matchesScope(const QString &pcId, const QString &scope) {
    return OrloPrefs::sanitizeScopeId(pcId) == scope;
}

// The reason a cloud result gives, if any: its "message", else "error", else "detail" text.
QString cloudReason(const QJsonObject &result) {
    // The first key with text that is not blank wins: a blank "message" beside an "error" of
    // "busy" gives "busy". A value that is not a string, such as an object under "error", is
    // passed over.
    for (const char *key : {"message", "error", "detail"}) {
        const QJsonValue v = result.value(QLatin1String(key));
        if (v.isString() && !v.toString().trimmed().isEmpty()) {
            return v.toString().trimmed();
        }
    }
    return QString();
}

// With the reason "busy" the text gains " (busy)" at its end; without a reason it stays as it is,
// so no empty brackets are shown.
QString withReason(const QString &text, const QString &reason) {
    return reason.isEmpty() ? text : text + QStringLiteral(" (") + reason + QLatin1Char(')');
}

} // namespace

// Turns to the cloud only when the PC gave no JSON object. An object from the PC that says no is
// still the answer, and the cloud is then not asked. The origin travels with the object because
// callers must pass it to identityTrusted before they keep identity data. Path and body are taken
// by value, since the coroutine can outlive the caller's arguments.
QCoro::Task<std::pair<QJsonObject, OrloAnswerOrigin>>
OrloAppStore::accountAnswerPcFirst(QString path, QJsonObject body, double cloudTimeoutSec, bool secretBody) {
    // The store can be destroyed while a request is awaited. After a co_await, members may be
    // touched only once this pointer has been checked.
    QPointer<OrloAppStore> self(this);
    // A secret body that can be neither sealed nor sent over https finds no PC address to go to, and
    // so goes to the cloud like a silent PC's.
    const OrloJsonAnswer pc = co_await requestJsonAnswer(
        QStringLiteral("POST"), path, body, m_prefs->isPaired(), 12.0, true, {}, false, secretBody);
    if (!self) {
        // The store is gone: ok is false, so this cannot pass for a success, and callers test
        // their own pointer before they read it.
        co_return std::pair{QJsonObject{{QStringLiteral("ok"), false}}, OrloAnswerOrigin::pcPlain};
    }
    if (pc.object) {
        co_return std::pair{*pc.object, pc.origin()};
    }
    QJsonObject cloud = co_await self->performCloudHttpJson(cloudBaseUrl(), QStringLiteral("POST"), path,
                                                            body, cloudTimeoutSec);
    co_return std::pair{cloud, OrloAnswerOrigin::cloud};
}

// Signs in only when the answer is ok and its origin passes identityTrusted. The trimmed e-mail is
// both sent and used as the fallback when the answer names none; the password is sent untrimmed,
// since spaces may be part of it.
QCoro::Task<OrloAccountResult> OrloAppStore::accountLogin(QString email, QString password) {
    const QString lang = effectiveLang();
    const QString trimmedEmail = email.trimmed();
    if (trimmedEmail.isEmpty() || password.isEmpty()) {
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_fields_required"), lang)};
    }
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);
    QJsonObject body{{QStringLiteral("email"), trimmedEmail},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("platform"), kPlatform},
                     {QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("device_name"), m_deviceName}};
    // The last argument marks the body as secret because it carries the password.
    const auto [answer, origin] =
        co_await accountAnswerPcFirst(QStringLiteral("/api/account/login"), body, 20.0, true);
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (OrloCloudResponse::isOk(answer) && self->identityTrusted(origin)) {
        self->applyAccountAuthResponse(answer, trimmedEmail, QString(), origin);
        co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_login_success"), lang)};
    }
    if (OrloCloudResponse::isOk(answer)) {
        // A plain "yes" where the pairing seals its answers signs nobody in.
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_auth_failed"), lang)};
    }
    co_return OrloAccountResult{false, OrloCloudResponse::failureMessage(
                                           answer, OrloI18n::t(QStringLiteral("account_auth_failed"), lang))};
}

// Follows the same path as accountLogin, with the display name added. An empty name is sent all
// the same, and as a fallback it does no harm to a saved one, because applyAccountAuthResponse
// does not store empty names.
QCoro::Task<OrloAccountResult> OrloAppStore::accountRegister(QString email, QString password,
                                                             QString displayName) {
    const QString lang = effectiveLang();
    const QString trimmedEmail = email.trimmed();
    const QString trimmedName = displayName.trimmed();
    if (trimmedEmail.isEmpty() || password.isEmpty()) {
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_fields_required"), lang)};
    }
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);
    QJsonObject body{{QStringLiteral("email"), trimmedEmail},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("display_name"), trimmedName},
                     {QStringLiteral("platform"), kPlatform},
                     {QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("device_name"), m_deviceName}};
    const auto [answer, origin] =
        co_await accountAnswerPcFirst(QStringLiteral("/api/account/register"), body, 20.0, true);
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (OrloCloudResponse::isOk(answer) && self->identityTrusted(origin)) {
        self->applyAccountAuthResponse(answer, trimmedEmail, trimmedName, origin);
        co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_register_success"), lang)};
    }
    if (OrloCloudResponse::isOk(answer)) {
        // A plain "yes" where the pairing seals its answers signs nobody in.
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_auth_failed"), lang)};
    }
    co_return OrloAccountResult{false, OrloCloudResponse::failureMessage(
                                           answer, OrloI18n::t(QStringLiteral("account_auth_failed"), lang))};
}

QCoro::Task<OrloAccountResult> OrloAppStore::accountLogout() {
    const QString lang = effectiveLang();
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);
    QJsonObject body{{QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("session_token"), m_prefs->accountSessionToken()},
                     {QStringLiteral("platform"), kPlatform}};
    // The body is secret only when it carries a session token. The request has to be built before
    // the preferences are cleared, since the token it names is read from them.
    co_await accountAnswerPcFirst(QStringLiteral("/api/account/logout"), body, 15.0,
                                  !m_prefs->accountSessionToken().isEmpty());
    if (!self) {
        co_return OrloAccountResult{};
    }
    // Signing out always succeeds on this phone, with or without an answer.
    OrloPrefs *prefs = self->m_prefs;
    prefs->setAccountEmail(QString());
    prefs->setAccountDisplayName(QString());
    prefs->setAccountSessionToken(QString());
    // The linked PCs belong to the account and go with it; the pairing is not changed here.
    prefs->setSavedCloudLinkedPcs({});
    co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_logout_success"), lang)};
}

// Sends what the phone knows of its account and pairing, then applies the tier and security data
// of the answer. It works without a sign-in too: e-mail, name and token are added only when they
// are stored, so an empty value is not sent as if it were one.
QCoro::Task<OrloAccountResult> OrloAppStore::accountSync() {
    const QString lang = effectiveLang();
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);
    QJsonObject body{{QStringLiteral("platform"), kPlatform},
                     {QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("device_name"), m_deviceName},
                     {QStringLiteral("pc_id"), m_prefs->pairedPcId()}};
    if (const QString v = m_prefs->accountEmail(); !v.isEmpty()) {
        body.insert(QStringLiteral("email"), v);
    }
    if (const QString v = m_prefs->accountDisplayName(); !v.isEmpty()) {
        body.insert(QStringLiteral("display_name"), v);
    }
    if (const QString v = m_prefs->accountSessionToken(); !v.isEmpty()) {
        body.insert(QStringLiteral("session_token"), v);
    }
    // Without a token the body is not marked secret, even when it holds an e-mail.
    const bool secret = body.contains(QStringLiteral("session_token"));
    const auto [answer, origin] =
        co_await accountAnswerPcFirst(QStringLiteral("/api/account/sync"), body, 20.0, secret);
    if (!self) {
        co_return OrloAccountResult{};
    }
    // Failure is tested before trust, so that a refusal keeps the reason it came with.
    if (!OrloCloudResponse::isOk(answer)) {
        co_return OrloAccountResult{false,
                                    OrloCloudResponse::failureMessage(
                                        answer, OrloI18n::t(QStringLiteral("account_sync_failed"), lang))};
    }
    if (!self->identityTrusted(origin)) {
        // An unsealed "yes" from a keyed pairing synced nothing that may be kept.
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_sync_failed"), lang)};
    }
    self->applyTierAndSecurityMetadata(answer, origin);
    // Awaited, so the operation stays busy until the refresh ends. Its outcome is not read: the
    // sync itself has already succeeded.
    if (self->m_prefs->isPaired()) {
        co_await self->refreshStateOnce();
    }
    co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_sync_success"), lang)};
}

// Works in two stages: first the phone's own records, then, if an e-mail or session token is
// stored, the account in the cloud. Signed out, it reaches no co_await and ends within the call.
// Signed in, it succeeds when the cloud agrees and no PC that was held here is left behind.
QCoro::Task<OrloAccountResult> OrloAppStore::removeSavedOrLinkedPc(QString pcId) {
    const QString lang = effectiveLang();
    const QString id = pcId.trimmed();
    const QString scope = OrloPrefs::sanitizeScopeId(id);
    // Read before anything is removed, because switching or unpairing can change the scope in use,
    // and the check further down compares against the old one.
    const QString activeScope = currentScopeKey();

    auto holdsScope = [&scope](OrloPrefs *prefs) {
        const QList<SavedPcProfile> saved = prefs->savedPcs();
        const QList<CloudLinkedPc> linked = prefs->savedCloudLinkedPcs();
        return std::any_of(saved.cbegin(), saved.cend(),
                           [&](const SavedPcProfile &p) { return matchesScope(p.pcId, scope); }) ||
               std::any_of(linked.cbegin(), linked.cend(),
                           [&](const CloudLinkedPc &p) { return matchesScope(p.pcId, scope); });
    };
    // Taken before the removal, since afterwards a PC just removed and one never held look the
    // same. It decides between "could not be removed" and "was not found".
    const bool heldLocally = holdsScope(m_prefs);

    // The phone forgets the PC first, without waiting for the network.
    bool leftActive = true;
    // A PC that is not in use only needs its entry dropped; leftActive stays true, as there is
    // nothing to leave.
    if (scope != activeScope) {
        m_prefs->removeSavedPc(id);
    } else {
        const bool wasPaired = m_prefs->isPaired();
        m_prefs->removeSavedPc(id);
        if (wasPaired) {
            // The list is read after the removal. With PCs A and B saved and A in use, removing A
            // switches to B; with A alone, the phone is unpaired.
            const QList<SavedPcProfile> rest = m_prefs->savedPcs();
            if (!rest.isEmpty()) {
                switchPairedPc(rest.first().pcId);
            } else {
                unpairDevice();
            }
            // The removed PC must not stay in use without its profile.
            leftActive = currentScopeKey() != activeScope || !m_prefs->isPaired();
        }
    }
    // All three must hold: the PC was here, neither list has it now, and it is no longer in use. A
    // PC whose linked entry survives removeSavedPc therefore counts as not removed.
    const bool removedLocally = heldLocally && !holdsScope(m_prefs) && leftActive;

    const bool signedIn =
        !m_prefs->accountEmail().trimmed().isEmpty() || !m_prefs->accountSessionToken().trimmed().isEmpty();
    if (!signedIn) {
        if (removedLocally) {
            co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("pc_remove_done_toast"), lang)};
        }
        co_return OrloAccountResult{
            false, heldLocally ? (isVi(lang) ? QStringLiteral("Không xoá được PC này.")
                                             : QStringLiteral("This PC could not be removed."))
                               : (isVi(lang) ? QStringLiteral("Không tìm thấy PC này.")
                                             : QStringLiteral("This PC was not found."))};
    }

    // Needed only from here on, since nothing above this point suspends.
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);
    QJsonObject body{{QStringLiteral("pc_id"), id},
                     {QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("platform"), kPlatform}};
    if (const QString token = m_prefs->accountSessionToken(); !token.isEmpty()) {
        body.insert(QStringLiteral("session_token"), token);
    }
    if (const QString email = m_prefs->accountEmail(); !email.isEmpty()) {
        body.insert(QStringLiteral("email"), email);
    }
    // Asked of the cloud directly, without trying a PC first: by now the phone may have left the
    // one it was paired with.
    const QJsonObject result = co_await performCloudHttpJson(
        authOriginBase(), QStringLiteral("POST"), QStringLiteral("/api/account/pcs/remove"), body, 15.0);
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (OrloCloudResponse::isOk(result)) {
        self->applyTierAndSecurityMetadata(result, OrloAnswerOrigin::cloud);
        // The account let the PC go but the phone still has it, so this is a failure. A PC known
        // only to the account skips this test and succeeds.
        if (heldLocally && !removedLocally) {
            co_return OrloAccountResult{false, isVi(lang) ? QStringLiteral("Không xoá được PC này.")
                                                          : QStringLiteral("This PC could not be removed.")};
        }
        co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("pc_remove_done_toast"), lang)};
    }
    // The account still lists the PC: say so, whether or not this phone had it.
    const QString reason = cloudReason(result);
    // Half done counts as not ok, with a text that names both halves. The local removal stays;
    // nothing is put back.
    if (removedLocally) {
        co_return OrloAccountResult{
            false,
            withReason(isVi(lang) ? QStringLiteral("Đã xoá PC khỏi điện thoại này, nhưng chưa gỡ được "
                                                   "khỏi tài khoản.")
                                  : QStringLiteral("Removed from this phone, but the account could not "
                                                   "unlink this PC."),
                       reason)};
    }
    co_return OrloAccountResult{
        false, withReason(isVi(lang) ? QStringLiteral("Không gỡ được PC này khỏi tài khoản.")
                                     : QStringLiteral("The account could not unlink this PC."),
                          reason)};
}
