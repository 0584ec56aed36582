#include "ui/media/QrScannerSheetController.h"

#include "platform/OrloAppSettingsOpener.h"
#include "platform/OrloHaptics.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/media/QrImageDetector.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <QHash>
#include <QJSEngine>
#include <QThreadPool>

namespace {

// Delayed calls that must outlive the sheet that scheduled them (the sheet is gone by the time
// they run). GUI thread only.
QHash<int, std::shared_ptr<OrloTimerHandle>> &detachedCalls() {
    static QHash<int, std::shared_ptr<OrloTimerHandle>> pending;
    return pending;
}

void callDetached(OrloTimerSource &timers, double seconds, std::function<void()> fn) {
    static int next = 0;
    const int id = ++next;
    std::unique_ptr<OrloTimerHandle> handle = timers.singleShot(seconds, [id, fn = std::move(fn)] {
        // Keep the handle alive until this call returns: it may be the one running us.
        const std::shared_ptr<OrloTimerHandle> running = detachedCalls().take(id);
        fn();
    });
    detachedCalls().insert(id, std::shared_ptr<OrloTimerHandle>(std::move(handle)));
}

// The registration of this phone and the account sync with the newly paired PC: nobody waits for
// it, and it goes on after the sheet has closed.
QCoro::Task<> pushDeviceAndAccountDetached(QPointer<OrloAppStore> store) {
    if (store)
        co_await store->pushPairedDeviceAndAccountSync();
}

} // namespace

QrScannerSheetController::QrScannerSheetController(QObject *parent)
    : QObject(parent), m_photoDecoder([](const QUrl &file) {
          return QrImageDetector::detectQrStringsInFile(file.toLocalFile());
      }) {}

QrScannerSheetController::~QrScannerSheetController() {
    // A sheet torn down without its view's last word still puts the torch out and drops the mark.
    disappear();
}

void QrScannerSheetController::setTimerSource(std::shared_ptr<OrloTimerSource> timers) {
    m_timers = std::move(timers);
}

void QrScannerSheetController::setCameraAccess(std::shared_ptr<OrloCameraAccess> access) {
    m_access = std::move(access);
}

void QrScannerSheetController::setPhotoDecoder(PhotoDecoder decoder) {
    m_photoDecoder = std::move(decoder);
}

void QrScannerSheetController::setStore(OrloAppStore *store) {
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

void QrScannerSheetController::setLang(const QString &lang) {
    if (m_lang == lang)
        return;
    m_lang = lang;
    emit langChanged();
    emit changed();
}

void QrScannerSheetController::setOpenManualCallback(const QJSValue &callback) {
    m_openManualCallback = callback;
    emit openManualCallbackChanged();
}

QString QrScannerSheetController::cameraCardFor(bool hasCameraDevice, AuthStatus status) {
    if (!hasCameraDevice)
        return QStringLiteral("noCamera");
    switch (status) {
    case AuthStatus::Authorized:
        return QStringLiteral("live");
    case AuthStatus::NotDetermined:
        return QStringLiteral("waiting");
    case AuthStatus::Denied:
    case AuthStatus::Restricted:
        break;
    }
    return QStringLiteral("refused");
}

QString QrScannerSheetController::cameraCard() const {
    return cameraCardFor(m_hasCameraDevice, m_authStatus);
}

void QrScannerSheetController::setTorchEnabled(bool on) {
    if (m_torchEnabled == on)
        return;
    m_torchEnabled = on;
    emit changed();
}

void QrScannerSheetController::setShowPhotoPicker(bool show) {
    if (m_showPhotoPicker == show)
        return;
    m_showPhotoPicker = show;
    emit changed();
}

QString QrScannerSheetController::statusBanner() const {
    return m_statusKey.isEmpty() ? QString() : OrloI18n::t(m_statusKey, m_lang);
}

void QrScannerSheetController::appear() {
    m_appeared = true;
    m_gone = false;
    refreshCameraStatusAndRequestIfNeeded();
}

void QrScannerSheetController::refreshCameraStatusAndRequestIfNeeded() {
    const std::shared_ptr<OrloCameraAccess> access = m_access ? m_access : OrloCameraAccess::current();
    m_hasCameraDevice = access->hasDefaultVideoDevice();
    m_authStatus = access->authorizationStatus();
    emit changed();
    // A refused or restricted camera is never asked again from here, a missing one never at all.
    if (!m_hasCameraDevice || m_authStatus != AuthStatus::NotDetermined)
        return;
    QPointer<QrScannerSheetController> self(this);
    access->requestAccess([self](bool granted) {
        // The answer may come on any thread: move it to the GUI thread first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, granted] {
                if (!self)
                    return;
                self->m_authStatus = granted ? AuthStatus::Authorized : AuthStatus::Denied;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

void QrScannerSheetController::disappear() {
    if (m_gone || !m_appeared)
        return;
    m_gone = true;
    setTorchEnabled(false);
    if (m_store && m_store->prefs())
        m_store->prefs()->clearPendingReplace();
}

QString QrScannerSheetController::invalidBannerKey(OrloQrRefusal refusal) {
    if (refusal == OrloQrRefusal::InvalidKey)
        return OrloQrPayload::refusalMessageKey(refusal);
    return QStringLiteral("qr_invalid");
}

void QrScannerSheetController::postInvalidBanner(OrloQrRefusal refusal) {
    OrloHaptics::lightImpact();
    m_statusIsError = true;
    m_statusKey = invalidBannerKey(refusal);
    emit changed();
}

void QrScannerSheetController::handleScannedString(const QString &text) {
    if (m_scanHandled || m_gone)
        return;
    const OrloQrParseResult parsed = OrloQrPayload::parseWithReason(text);
    if (!parsed.payload) {
        // The camera reports a code in view again and again: one banner and haptic per 2 s.
        const std::shared_ptr<OrloTimerSource> timers = m_timers ? m_timers : OrloTimerSource::forViews();
        const double now = timers->nowSeconds();
        if (now - m_lastInvalidToastAt < kInvalidBannerInterval - 1e-9)
            return;
        m_lastInvalidToastAt = now;
        postInvalidBanner(parsed.refusal);
        return;
    }
    acceptPayload(*parsed.payload);
}

void QrScannerSheetController::acceptPayload(const OrloQrPayload &payload) {
    m_scanHandled = true;
    setTorchEnabled(false);
    emit changed();
    storePairing(m_store, payload);
    // A sheet the user already closed is not closed a second time.
    if (!m_gone)
        emit closeRequested();
}

void QrScannerSheetController::storePairing(const QPointer<OrloAppStore> &store,
                                            const OrloQrPayload &payload) {
    OrloHaptics::mediumImpact();
    if (!store)
        return;
    store->prefs()->savePairing(payload);
    store->reconnect(false);
    pushDeviceAndAccountDetached(store);
    const QString name = payload.name.trimmed();
    store->showToast(name.isEmpty() ? QString::fromLatin1(kDefaultPcName) : name);
}

QrScannerSheetController::PhotoVerdict QrScannerSheetController::verdictFor(const QStringList &texts) {
    PhotoVerdict verdict;
    for (const QString &text : texts) {
        const OrloQrParseResult parsed = OrloQrPayload::parseWithReason(text);
        if (parsed.payload) {
            verdict.payload = parsed.payload;
            return verdict;
        }
        if (parsed.refusal == OrloQrRefusal::InvalidKey)
            verdict.refusal = OrloQrRefusal::InvalidKey;
    }
    return verdict;
}

void QrScannerSheetController::reportTorchAvailability(bool hasTorch) {
    if (m_torchSupported == hasTorch)
        return;
    m_torchSupported = hasTorch;
    emit changed();
}

void QrScannerSheetController::toggleTorch() {
    OrloHaptics::lightImpact();
    setTorchEnabled(!m_torchEnabled);
}

void QrScannerSheetController::tapImportPhoto() {
    if (m_isDecodingPhoto)
        return;
    OrloHaptics::lightImpact();
    setShowPhotoPicker(true);
}

void QrScannerSheetController::photoPicked(const QUrl &file) {
    setShowPhotoPicker(false);
    if (file.isEmpty() || m_isDecodingPhoto || m_gone)
        return;
    m_isDecodingPhoto = true;
    m_keyBeforePhoto = m_statusKey;
    m_statusKey.clear();
    emit changed();

    const int generation = ++m_photoGeneration;
    PhotoDecoder decoder = m_photoDecoder;
    QPointer<QrScannerSheetController> self(this);
    QPointer<OrloAppStore> store = m_store;
    // Read off the GUI thread; only the texts come back. The reading is not cancelled when the sheet
    // closes: a pairing found after that is still stored and announced, even when the sheet (and this
    // controller) is gone by then.
    QThreadPool::globalInstance()->start([decoder, file, self, store, generation] {
        const std::optional<QStringList> texts = decoder ? decoder(file) : std::nullopt;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, store, generation, texts] {
                if (self) {
                    if (generation == self->m_photoGeneration)
                        self->applyPhotoTexts(texts);
                    return;
                }
                if (!texts)
                    return;
                const PhotoVerdict verdict = verdictFor(*texts);
                if (verdict.payload)
                    storePairing(store, *verdict.payload);
                else
                    OrloHaptics::lightImpact(); // the banner went with the sheet
            },
            Qt::QueuedConnection);
    });
}

void QrScannerSheetController::applyPhotoTexts(const std::optional<QStringList> &texts) {
    m_isDecodingPhoto = false;
    // A file that is no picture is like a cancelled pick: the sheet stays as it was.
    if (!texts) {
        m_statusKey = m_keyBeforePhoto;
        emit changed();
        return;
    }
    // No throttle here, and scanHandled is not asked: each photo is read once and gives one answer.
    const PhotoVerdict verdict = verdictFor(*texts);
    if (verdict.payload) {
        acceptPayload(*verdict.payload);
        return;
    }
    postInvalidBanner(verdict.refusal);
}

void QrScannerSheetController::openManualEntry() {
    OrloHaptics::lightImpact();
    const std::shared_ptr<OrloTimerSource> timers = m_timers ? m_timers : OrloTimerSource::forViews();
    std::function<void()> callback = m_onOpenManual;
    QJSValue script = m_openManualCallback;
    QPointer<QJSEngine> engine = qjsEngine(this);
    callDetached(*timers, kManualEntryDelay, [callback, script, engine]() mutable {
        if (callback)
            callback();
        if (engine && script.isCallable())
            script.call();
    });
    // Last: whoever listens may take the sheet (and this object) away at once.
    emit closeRequested();
}

void QrScannerSheetController::openSettings() {
    OrloAppSettingsOpener::current().openAppSettings();
}

void QrScannerSheetController::close() {
    emit closeRequested();
}
