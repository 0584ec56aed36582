// Google sign-in in the system browser: the start page is opened, the program's own "ovalin" scheme
// brings the callback back (scheme handler and single running instance), and the one-time ticket is
// exchanged for an account session on the cloud service.

#include "platform/OrloUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/account/OrloBusyHold.h"
#include "store/account/OrloCloudOrigin.h"
#include "store/account/OrloCloudResponse.h"
#include "store/OrloAppStore.h"

#include <QHash>
#include <QPointer>

namespace {

// Runs one browser sign-in at a time and trades its ticket for a session. accountGoogleSignIn
// starts the browser session, stores a one-shot result in webAuthContinuation and waits until a
// callback, cancellation, time-out or failed start sets it. The ticket then goes to
// runGoogleTicketExchange, which keeps the running exchange for a ticket in m_googleExchanges and
// remembers successful tickets in completedGoogleTickets. A ticket handed in separately enters
// through exchangeGoogleTicket, which starts that same exchange and wakes the waiting sign-in with
// a callback built from it. webAuthContinuation is cleared before its waiter is woken.
const QString kPlatform = QStringLiteral("ios");
// Given to the browser session and used again for the callback built in exchangeGoogleTicket; the
// two must agree.
const QString kCallbackScheme = QStringLiteral("ovalin");

bool isVi(const QString &lang) {
    return lang == QLatin1String("vi");
}

QString startErrorText(const QString &lang) {
    return isVi(lang) ? QStringLiteral("Không mở được trình duyệt để đăng nhập Google.")
                      : QStringLiteral("Could not open the browser for Google sign-in.");
}

QString timedOutText(const QString &lang) {
    return isVi(lang) ? QStringLiteral("Đăng nhập Google đã quá thời gian chờ. Vui lòng thử lại.")
                      : QStringLiteral("Google sign-in timed out. Please try again.");
}

QString ignoredLinkText(const QString &lang) {
    return isVi(lang)
               ? QStringLiteral("Đã bỏ qua liên kết đăng nhập vì không có đăng nhập Google nào đang chờ.")
               : QStringLiteral("Sign-in link ignored: no Google sign-in is waiting.");
}

// A ticket that needs no exchange: an empty one fails; the same ticket again makes no second request
// and gets the answer of the first exchange.
std::optional<OrloAccountResult> settledTicketResult(const QString &trimmed, const QSet<QString> &completed,
                                                     const QString &lang) {
    if (trimmed.isEmpty()) {
        return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_auth_failed"), lang)};
    }
    // Only successful exchanges are in this set, so a ticket that failed can be tried again.
    if (completed.contains(trimmed)) {
        return OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_login_success"), lang)};
    }
    return std::nullopt;
}

// "a=1&b&c=" -> items that have a value, in order (names and values percent-decoded; "+" stays).
QList<QPair<QString, QString>> valuedItems(const QString &encoded) {
    QList<QPair<QString, QString>> out;
    if (encoded.isEmpty()) {
        return out;
    }
    for (const QString &part : encoded.split(QLatin1Char('&'))) {
        // Only the first "=" separates, so "t=a=b" gives the value "a=b". A part without "=" is
        // skipped, but "c=" is kept with an empty value.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        // Decoding comes after splitting, so an encoded "%26" inside a value becomes "&" without
        // cutting the value in two.
        out.append({QUrl::fromPercentEncoding(part.left(eq).toUtf8()),
                    QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8())});
    }
    return out;
}

// Encodes each name and value before joining them, so a device name such as "A&B" travels as
// "A%26B" and stays one item.
QString queryWith(const QList<QPair<QString, QString>> &items) {
    QStringList parts;
    for (const auto &item : items) {
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace

// Collects the items of query and fragment into one map, then picks the ticket and one error text.
// An invalid URL gives both empty, which the sign-in reports as a general failure.
OrloAppStore::AuthCallbackParams OrloAppStore::parseAuthCallbackParams(const QUrl &url) {
    if (!url.isValid()) {
        return {};
    }
    QHash<QString, QString> map;
    for (const auto &item : valuedItems(url.query(QUrl::FullyEncoded))) {
        map.insert(item.first, item.second); // a later query item replaces an earlier one
    }
    // For "?ticket=A#ticket=B" the ticket is A. An empty query item also counts as present:
    // "?ticket=#ticket=B" gives an empty ticket.
    if (url.hasFragment()) {
        for (const auto &item : valuedItems(url.fragment(QUrl::FullyEncoded))) {
            if (!map.contains(item.first)) { // query items win; in the fragment the first one wins
                map.insert(item.first, item.second);
            }
        }
    }
    AuthCallbackParams params;
    params.ticket = map.value(QStringLiteral("ticket")).trimmed();
    // The first name present ends the search even if its value is blank: with "error=x&message="
    // the text is empty, and the sign-in shows its general message instead.
    for (const char *name : {"error_description", "message", "error"}) {
        const auto it = map.constFind(QLatin1String(name));
        if (it != map.constEnd()) {
            params.error = it->trimmed();
            break;
        }
    }
    return params;
}

// Every change of the member goes through here so that the signal matches it. Replacing one
// waiting result directly by another emits nothing, since the waiting state stays the same.
void OrloAppStore::setWebAuthContinuation(std::shared_ptr<OrloOneShotResult<OrloWebAuthOutcome>> value) {
    const bool wasWaiting = webAuthContinuation != nullptr;
    webAuthContinuation = std::move(value);
    if (wasWaiting != (webAuthContinuation != nullptr)) {
        emit isGoogleSignInWaitingChanged();
    }
}

void OrloAppStore::onWebAuthSessionCompleted(OrloWebAuthSession *session, const OrloWebAuthOutcome &outcome) {
    // This runs from the session's own signal, so deletion is deferred until the emission has
    // finished.
    if (session) {
        session->deleteLater();
    }
    // Only the session of the sign-in that waits now may end it: a replaced session's late answer
    // never completes a newer sign-in.
    if (!session || session != activeWebAuthSession) {
        return;
    }
    activeWebAuthSession = nullptr;
    // The local copy keeps the result alive once the member is cleared. Clearing first means that
    // a resumed coroutine does not find its own finished sign-in still waiting.
    if (auto waiting = webAuthContinuation) {
        setWebAuthContinuation(nullptr);
        waiting->set(outcome);
    }
}

// Returns false when no sign-in waits; otherwise the session decides whether it takes the URL.
bool OrloAppStore::completeWebAuthSession(const QUrl &callbackUrl) {
    if (!activeWebAuthSession || !webAuthContinuation) {
        return false;
    }
    return activeWebAuthSession->deliverCallback(callbackUrl);
}

void OrloAppStore::cancelGoogleSignIn() {
    if (activeWebAuthSession) {
        activeWebAuthSession->cancel();
        return;
    }
    // Without a session to cancel, the waiter is ended directly, with the same domain and code
    // that accountGoogleSignIn reports as a cancellation.
    if (auto waiting = webAuthContinuation) {
        setWebAuthContinuation(nullptr);
        waiting->set(OrloWebAuthOutcome{std::nullopt, QString::fromLatin1(OrloWebAuthSession::kErrorDomain),
                                        OrloWebAuthSession::kCancelledCode, QString()});
    }
}

QCoro::Task<OrloAccountResult> OrloAppStore::accountGoogleSignIn() {
    const QString lang = effectiveLang();
    std::optional<QUrl> startUrl =
        OrloCloudOrigin::joinUrl(authOriginBase(), QStringLiteral("/api/auth/google/start"));
    if (!startUrl) {
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_google_unavailable"), lang)};
    }
    QString pcId = m_prefs->pairedPcId();
    // The stored PC id is preferred; effectivePcId is asked only when that is empty and a pairing
    // exists.
    if (pcId.isEmpty() && m_prefs->isPaired()) {
        pcId = m_prefs->effectivePcId();
    }
    // queryWith has already percent-encoded the items, so strict mode is used to take them as they
    // are instead of repairing them.
    startUrl->setQuery(queryWith({{QStringLiteral("platform"), kPlatform},
                                  {QStringLiteral("device_id"), m_prefs->deviceId()},
                                  {QStringLiteral("device_name"), m_deviceName},
                                  {QStringLiteral("pc_id"), pcId},
                                  {QStringLiteral("pc_name"), m_prefs->serverName()}}),
                       QUrl::StrictMode);
    if (!startUrl->isValid()) {
        co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_google_unavailable"), lang)};
    }

    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);

    // An earlier sign-in that still waits ends now, and its browser session can no longer answer.
    if (auto earlier = webAuthContinuation) {
        setWebAuthContinuation(nullptr);
        earlier->set(OrloWebAuthOutcome{});
    }
    if (OrloWebAuthSession *old = activeWebAuthSession) {
        activeWebAuthSession = nullptr;
        // Discarded before deletion because deleteLater leaves the object alive until the event
        // loop gets to it.
        old->discard();
        old->deleteLater();
    }

    // Held in a local as well, because the member is cleared before the result is set and the
    // await below still needs it.
    auto waiting = std::make_shared<OrloOneShotResult<OrloWebAuthOutcome>>();
    setWebAuthContinuation(waiting);
    auto *session =
        new OrloWebAuthSession(*startUrl, kCallbackScheme, m_urlOpener, m_googleSignInTimeoutMs, this);
    connect(
        session, &OrloWebAuthSession::completed, this,
        [this, session](const OrloWebAuthOutcome &outcome) { onWebAuthSessionCompleted(session, outcome); });
    // Set before start, so that a completion arriving during the call passes the identity test in
    // onWebAuthSessionCompleted.
    activeWebAuthSession = session;
    // On a failed start the result is set before anyone awaits it; the wait below then picks up an
    // outcome that is already there.
    if (!session->start()) {
        activeWebAuthSession = nullptr;
        session->deleteLater();
        if (auto w = webAuthContinuation) {
            setWebAuthContinuation(nullptr);
            w->set(OrloWebAuthOutcome{std::nullopt,
                                      QString::fromLatin1(OrloWebAuthSession::kStartErrorDomain),
                                      OrloWebAuthSession::kStartErrorCode, startErrorText(lang)});
        }
    }

    const OrloWebAuthOutcome outcome = co_await OrloOneShotResult<OrloWebAuthOutcome>::wait(waiting);
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (outcome.callbackUrl) {
        const AuthCallbackParams params = parseAuthCallbackParams(*outcome.callbackUrl);
        // A ticket takes precedence over an error text in the same callback.
        if (!params.ticket.isEmpty()) {
            // Goes straight to runGoogleTicketExchange: the waiting state is already cleared here,
            // so exchangeGoogleTicket would turn the ticket down as an ignored link.
            co_return co_await self->runGoogleTicketExchange(params.ticket, false);
        }
        co_return OrloAccountResult{false, params.error.isEmpty()
                                               ? OrloI18n::t(QStringLiteral("account_auth_failed"), lang)
                                               : params.error};
    }
    // The codes are compared only within their own domain. A failed start carries another domain
    // and falls through to its own text below.
    if (outcome.errorDomain == QLatin1String(OrloWebAuthSession::kErrorDomain)) {
        if (outcome.errorCode == OrloWebAuthSession::kCancelledCode) {
            co_return OrloAccountResult{false, OrloI18n::t(QStringLiteral("account_google_cancelled"), lang)};
        }
        if (outcome.errorCode == OrloWebAuthSession::kTimedOutCode) {
            co_return OrloAccountResult{false, timedOutText(lang)};
        }
    }
    const QString text = outcome.errorText.trimmed();
    co_return OrloAccountResult{
        false, text.isEmpty() ? OrloI18n::t(QStringLiteral("account_auth_failed"), lang) : text};
}

QCoro::Task<OrloAccountResult> OrloAppStore::exchangeGoogleTicket(QString ticket, bool replaceOldest) {
    const QString lang = effectiveLang();
    const QString trimmed = ticket.trimmed();
    // Settled and running tickets are looked up before the waiting test, so a link delivered twice
    // gets the answer of its first exchange rather than the "ignored" text.
    if (auto settled = settledTicketResult(trimmed, completedGoogleTickets, lang)) {
        co_return *settled;
    }
    if (const auto running = m_googleExchanges.value(trimmed)) {
        co_return co_await OrloOneShotResult<OrloAccountResult>::wait(running);
    }
    // A ticket is traded only for a sign-in that this program started and that still waits; a link
    // from anywhere else could otherwise sign the program into someone else's account.
    if (!activeWebAuthSession || !webAuthContinuation) {
        co_return OrloAccountResult{false, ignoredLinkText(lang)};
    }
    // The exchange starts here; the waiting sign-in joins it when it resumes with the same ticket.
    QCoro::Task<OrloAccountResult> exchange = runGoogleTicketExchange(trimmed, replaceOldest);
    // The order matters. A QCoro task runs at once up to its first suspension, so the exchange is
    // already in m_googleExchanges when the callback wakes the sign-in. That sign-in asks with
    // replaceOldest false but merely joins, so the value passed here is the one sent.
    QUrl callback;
    callback.setScheme(kCallbackScheme);
    callback.setHost(QStringLiteral("google-auth"));
    callback.setQuery(queryWith({{QStringLiteral("ticket"), trimmed}}), QUrl::StrictMode);
    completeWebAuthSession(callback);
    co_return co_await exchange;
}

// Makes at most one request at a time for a ticket; later callers with the same ticket wait for
// the result of the first.
QCoro::Task<OrloAccountResult> OrloAppStore::runGoogleTicketExchange(QString ticket, bool replaceOldest) {
    const QString lang = effectiveLang();
    const QString trimmed = ticket.trimmed();
    if (auto settled = settledTicketResult(trimmed, completedGoogleTickets, lang)) {
        co_return *settled;
    }
    if (const auto running = m_googleExchanges.value(trimmed)) {
        co_return co_await OrloOneShotResult<OrloAccountResult>::wait(running);
    }
    // Entered in the map before the first await, so that a second caller finds it while the
    // request is running.
    auto pending = std::make_shared<OrloOneShotResult<OrloAccountResult>>();
    m_googleExchanges.insert(trimmed, pending);
    inflightGoogleTickets.insert(trimmed);
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Account);

    QJsonObject body{{QStringLiteral("ticket"), trimmed},
                     {QStringLiteral("platform"), kPlatform},
                     {QStringLiteral("device_id"), m_prefs->deviceId()},
                     {QStringLiteral("device_name"), m_deviceName},
                     {QStringLiteral("replace_oldest"), replaceOldest}};
    QString pcId = m_prefs->pairedPcId();
    if (pcId.isEmpty() && m_prefs->isPaired()) {
        pcId = m_prefs->effectivePcId();
    }
    // The PC's id and name are left out when empty, whereas the start URL carries them even then.
    if (!pcId.isEmpty()) {
        body.insert(QStringLiteral("pc_id"), pcId);
    }
    if (const QString name = m_prefs->serverName(); !name.isEmpty()) {
        body.insert(QStringLiteral("pc_name"), name);
    }
    const QJsonObject result = co_await performCloudHttpJson(
        authOriginBase(), QStringLiteral("POST"), QStringLiteral("/api/auth/google/exchange"), body, 20.0);
    OrloAccountResult out;
    if (!self) {
        // The maps went with the store, but callers that joined still hold this result and must be
        // woken, or they would wait forever.
        pending->set(OrloAccountResult{false, QString()});
        co_return OrloAccountResult{};
    }
    if (OrloCloudResponse::isOk(result)) {
        // Recorded before the next await, so the same ticket arriving during the sync is already
        // answered as a success.
        self->completedGoogleTickets.insert(trimmed);
        self->applyAccountAuthResponse(result, QString(), QString());
        co_await self->pushPairedDeviceAndAccountSync();
        // The sync is a second point at which the store can vanish. The sign-in itself has
        // succeeded by then, so those who joined get true.
        if (!self) {
            pending->set(OrloAccountResult{true, QString()});
            co_return OrloAccountResult{};
        }
        out = OrloAccountResult{true, OrloI18n::t(QStringLiteral("account_login_success"), lang)};
    } else {
        QString message = OrloI18n::t(QStringLiteral("account_auth_failed"), lang);
        // The first key holding a string wins: {"message": 5, "error": "x"} shows "x". Without any
        // string the general text stays.
        for (const char *key : {"message", "error", "detail"}) {
            const QJsonValue v = result.value(QLatin1String(key));
            if (v.isString()) {
                message = v.toString();
                break;
            }
        }
        out = OrloAccountResult{false, message};
    }
    // The bookkeeping is cleared and the busy hold released before the waiters are woken, so none
    // of them sees this exchange as still running.
    self->inflightGoogleTickets.remove(trimmed);
    self->m_googleExchanges.remove(trimmed);
    busy.release();
    pending->set(out);
    co_return out;
}
