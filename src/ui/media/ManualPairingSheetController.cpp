/*
 * Backs a form in which a PC's addresses, token and key are typed in, tested and saved as the
 * pairing. appear() fills the fields from the stored prefs, the setters take what is typed, and
 * then a test asks the store to ping the addresses while a save checks the input, writes the prefs
 * and reconnects. The outcome is kept as a text key plus an optional URL and is put into words on
 * reading, so it follows the language. The card's texts are likewise computed from the store and
 * its prefs, whose signals are passed on as cardChanged().
 */
#include "ui/media/ManualPairingSheetController.h"

#include "platform/OrloHaptics.h"
#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"
#include "store/OrloAppStore.h"

ManualPairingSheetController::ManualPairingSheetController(QObject *parent) : QObject(parent) {}

ManualPairingSheetController::~ManualPairingSheetController() {
    // Covers a sheet destroyed without being told that it disappeared. If disappear() already ran,
    // its guard makes this call do nothing.
    disappear();
}

void ManualPairingSheetController::setStore(OrloAppStore *store) {
    if (m_store == store)
        return;
    // Connections to the former store and its prefs are cut by their handles; otherwise their
    // changes would go on refreshing a card that now shows another store.
    for (const QMetaObject::Connection &c : std::as_const(m_storeConnections))
        disconnect(c);
    m_storeConnections.clear();
    m_store = store;
    if (store) {
        // One handler serves all sources, since the card keeps no copy of its values and the view
        // reads them anew after the signal.
        auto card = [this] {
            emit cardChanged();
        };
        m_storeConnections << connect(store, &OrloAppStore::connectedChanged, this, card)
                           << connect(store, &OrloAppStore::activeEndpointLabelChanged, this, card);
        // Without prefs only the store itself is followed. The prefs are looked up here once, when
        // the store is set.
        if (OrloPrefs *prefs = store->prefs()) {
            m_storeConnections << connect(prefs, &OrloPrefs::serverNameChanged, this, card)
                               << connect(prefs, &OrloPrefs::lanUrlChanged, this, card)
                               << connect(prefs, &OrloPrefs::tsUrlChanged, this, card)
                               << connect(prefs, &OrloPrefs::extUrlChanged, this, card)
                               << connect(prefs, &OrloPrefs::isPairedChanged, this, card);
        }
    }
    emit storeChanged();
    emit cardChanged();
}

void ManualPairingSheetController::setLang(const QString &lang) {
    if (m_lang == lang)
        return;
    // The result and the card hold translated text computed on reading, so they have to be
    // announced along with the language.
    m_lang = lang;
    emit langChanged();
    emit resultChanged();
    emit cardChanged();
}

// The five text fields share one setter body and one signal. An unchanged value returns early, so
// a field that writes back the text it was just given does not set off another round of updates.
#define ORLO_INPUT_SETTER(Setter, member)                                                                    \
    void ManualPairingSheetController::Setter(const QString &v) {                                            \
        if (member == v)                                                                                     \
            return;                                                                                          \
        member = v;                                                                                          \
        emit inputsChanged();                                                                                \
    }
ORLO_INPUT_SETTER(setNameInput, m_nameInput)
ORLO_INPUT_SETTER(setLanInput, m_lanInput)
ORLO_INPUT_SETTER(setExtInput, m_extInput)
ORLO_INPUT_SETTER(setTokenInput, m_tokenInput)
ORLO_INPUT_SETTER(setKeyInput, m_keyInput)
#undef ORLO_INPUT_SETTER

void ManualPairingSheetController::setRevealToken(bool v) {
    if (m_revealToken == v)
        return;
    m_revealToken = v;
    emit inputsChanged();
}

QString ManualPairingSheetController::statusMessage() const {
    if (m_statusKey.isEmpty())
        return QString();
    const QString text = OrloI18n::t(m_statusKey, m_lang);
    if (!m_statusUrl.isEmpty())
        return text + QStringLiteral(" (") + m_statusUrl + QStringLiteral(")");
    return text;
}

// Key, URL and success flag are replaced together before the one signal, so the view cannot pair a
// new message with the URL of an older result.
void ManualPairingSheetController::setResult(const QString &key, bool success, const QString &url) {
    m_statusKey = key;
    m_statusUrl = url;
    m_statusIsSuccess = success;
    emit resultChanged();
}

void ManualPairingSheetController::setIsTesting(bool testing) {
    if (m_isTesting == testing)
        return;
    m_isTesting = testing;
    emit resultChanged();
}

bool ManualPairingSheetController::isPaired() const {
    return m_store && m_store->prefs() && m_store->prefs()->isPaired();
}

// A live connection outranks the stored pairing: "paired" means that a pairing exists but the
// store is not connected.
QString ManualPairingSheetController::dotTone() const {
    if (m_store && m_store->connected())
        return QStringLiteral("connected");
    return isPaired() ? QStringLiteral("paired") : QStringLiteral("none");
}

QString ManualPairingSheetController::cardTitle() const {
    if (!isPaired())
        return OrloI18n::t(QStringLiteral("manual_pair_title"), m_lang);
    // Needs no null checks of its own, because isPaired() is true only when both the store and its
    // prefs exist.
    const QString name = m_store->prefs()->serverName();
    return name.isEmpty() ? QString::fromLatin1(kDefaultPcName) : name;
}

QString ManualPairingSheetController::endpointLabel() const {
    return m_store ? m_store->activeEndpointLabel() : QString();
}

QString ManualPairingSheetController::addressLinesFor(const QString &lan, const QString &ts,
                                                      const QString &ext) {
    // Both kinds of outside address share one line, and ext wins when both are set. With only ts
    // set to "x", the lines read "LAN: -" and "Tailscale/Ext: x".
    const QString other = !ext.isEmpty() ? ext : ts;
    auto shown = [](const QString &v) {
        return v.isEmpty() ? QStringLiteral("-") : v;
    };
    return QStringLiteral("LAN: ") + shown(lan) + QStringLiteral("\nTailscale/Ext: ") + shown(other);
}

QString ManualPairingSheetController::addressLines() const {
    const OrloPrefs *prefs = m_store ? m_store->prefs() : nullptr;
    if (!prefs)
        return addressLinesFor(QString(), QString(), QString());
    return addressLinesFor(prefs->lanUrl(), prefs->tsUrl(), prefs->extUrl());
}

// Gives none, one or two URLs with the LAN address first. Text that normalizes to nothing is
// skipped.
QStringList ManualPairingSheetController::candidateUrlsFor(const QString &lanInput, const QString &extInput) {
    QStringList urls;
    const QString lan = lanInput.trimmed();
    const QString ext = extInput.trimmed();
    if (!lan.isEmpty()) {
        const QString url = OrloQrPayload::normalizeServerUrl(lan);
        if (!url.isEmpty())
            urls.append(url);
    }
    if (!ext.isEmpty()) {
        const QString url = OrloQrPayload::normalizeServerUrl(ext);
        // Compared after normalizing, so the same address typed into both fields, one with a
        // trailing space, is listed once.
        if (!url.isEmpty() && !urls.contains(url, Qt::CaseSensitive))
            urls.append(url);
    }
    return urls;
}

QStringList ManualPairingSheetController::normalizedCandidateUrls() const {
    return candidateUrlsFor(m_lanInput, m_extInput);
}

void ManualPairingSheetController::appear() {
    m_appeared = true;
    m_gone = false;
    // The fields are filled on the first appearance only, so returning to the sheet does not
    // overwrite typed text. The store must be set by then, as the flag is raised even when there
    // are no prefs to read.
    if (m_didSeedFields)
        return;
    m_didSeedFields = true;
    if (const OrloPrefs *prefs = m_store ? m_store->prefs() : nullptr) {
        m_nameInput = prefs->serverName();
        m_lanInput = prefs->lanUrl();
        // One field serves both outside addresses: ext if there is one, else ts. saveAndConnect()
        // passes its content on as ext.
        m_extInput = !prefs->extUrl().isEmpty() ? prefs->extUrl() : prefs->tsUrl();
        m_tokenInput = prefs->authToken();
    }
    // The key field starts empty: a stored key is never shown.
    emit inputsChanged();
}

void ManualPairingSheetController::disappear() {
    // Runs once for each appearance, and a controller that was created but did not appear leaves
    // the prefs alone.
    if (m_gone || !m_appeared)
        return;
    m_gone = true;
    if (m_store && m_store->prefs())
        m_store->prefs()->clearPendingReplace();
}

void ManualPairingSheetController::tapTest() {
    if (m_isTesting)
        return;
    OrloHaptics::lightImpact();
    // The returned task is not awaited: a QCoro task starts at once and goes on after its Task
    // object is gone. The result arrives through resultChanged() and testFinished().
    runTestPing();
}

void ManualPairingSheetController::tapSave() {
    OrloHaptics::mediumImpact();
    saveAndConnect();
}

void ManualPairingSheetController::tapUnpair() {
    OrloHaptics::mediumImpact();
    unpair();
}

void ManualPairingSheetController::close() {
    emit closeRequested();
}

// Pings the typed addresses without saving anything. With no usable address it reports failure at
// once, before looking at the store.
QCoro::Task<> ManualPairingSheetController::runTestPing() {
    const QStringList urls = normalizedCandidateUrls();
    if (urls.isEmpty()) {
        setResult(QStringLiteral("manual_test_fail"), false);
        emit testFinished();
        co_return;
    }
    if (m_isTesting || !m_store)
        co_return;
    // Both are set before the first suspension, so the view shows the running test immediately and
    // a second tap is turned away.
    setIsTesting(true);
    setResult(QStringLiteral("manual_testing"), false);

    // The sheet can be destroyed while the coroutine is suspended. After the co_await, members may
    // only be reached through this pointer, once it has been tested.
    QPointer<ManualPairingSheetController> self(this);
    QPointer<OrloAppStore> store = m_store;
    // Awaited here, so only this sheet's own test can fill its row.
    const std::optional<QString> answer = co_await store->testPing(urls);
    if (!self)
        co_return;
    self->setIsTesting(false);
    // No answer and an empty answer both count as failure. Otherwise the answer is shown in
    // brackets behind the message.
    if (answer && !answer->isEmpty()) {
        self->setResult(QStringLiteral("manual_test_ok"), true, *answer);
        OrloHaptics::mediumImpact();
    } else {
        self->setResult(QStringLiteral("manual_test_fail"), false);
    }
    emit self->testFinished();
}

// Checks addresses, token and key in that order and stops at the first problem with a message. The
// prefs are written only after all checks have passed, so a refused save leaves the existing
// pairing as it was.
bool ManualPairingSheetController::saveAndConnect() {
    const QString lanTrimmed = m_lanInput.trimmed();
    const QString extTrimmed = m_extInput.trimmed();
    const QString lan = lanTrimmed.isEmpty() ? QString() : OrloQrPayload::normalizeServerUrl(lanTrimmed);
    const QString ext = extTrimmed.isEmpty() ? QString() : OrloQrPayload::normalizeServerUrl(extTrimmed);
    // One usable address is enough. An entry that cannot be normalized counts as empty here and is
    // saved as empty if the other one is good.
    if (lan.isEmpty() && ext.isEmpty()) {
        setResult(QStringLiteral("manual_test_fail"), false);
        return false;
    }
    const QString token = m_tokenInput.trimmed();
    // Saving without a token would replace a working pairing with one that cannot connect.
    if (token.isEmpty()) {
        setResult(QStringLiteral("manual_token_missing"), false);
        return false;
    }
    const QString key = m_keyInput.trimmed();
    // A key that cannot be used stops the save rather than pairing in the clear without a word.
    if (!key.isEmpty() && !OrloCrypto::isValidKeyB64(key)) {
        setResult(QStringLiteral("manual_key_invalid"), false);
        return false;
    }
    if (!m_store || !m_store->prefs())
        return false;
    OrloPrefs *prefs = m_store->prefs();
    QString name = m_nameInput.trimmed();
    if (name.isEmpty())
        name = QString::fromLatin1(kDefaultPcName);

    // The same token is the same PC: its key (unless a new one was typed) and its id stay.
    const bool samePc = token == prefs->authToken().trimmed();
    // A typed key comes first, then the stored key if the token is unchanged. A new token without
    // a typed key is saved with no key, so that of the former PC is not carried over. Both tokens
    // are trimmed before comparing, so stray spaces do not make a new PC.
    const QString ek = !key.isEmpty() ? key : (samePc ? prefs->e2eeKeyB64() : QString());
    const QString pcId = samePc ? prefs->pairedPcId() : QString();

    // The prefs are written before reconnect(), so the new attempt can find the new pairing in
    // them. Closing comes last, when the work on the store is done.
    prefs->saveManualPairing(name, lan, ext, token, ek, pcId);
    m_store->reconnect(true);
    m_store->showToast(name);
    emit closeRequested();
    return true;
}

void ManualPairingSheetController::unpair() {
    if (!m_store || !m_store->prefs())
        return;
    // Same order as when saving: the pairing is removed first, so the reconnect that follows no
    // longer finds it.
    m_store->prefs()->unpair();
    m_store->reconnect(true);
    emit closeRequested();
}
