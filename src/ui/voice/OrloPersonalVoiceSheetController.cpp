/*
 * Runs the personal voice sheet: listing, choosing, previewing and deleting voices, and enrolling
 * a new one from consents through a challenge to takes recorded sentence by sentence. An action
 * sets a busy marker, emits changed() and starts a coroutine that awaits the store; the answer
 * clears the marker and emits changed() again. Getters compute their values from the members on
 * each read, mostly through OrloPersonalVoiceRecordRules. Answers can come after the sheet has
 * closed or been destroyed, so coroutines hold a QPointer, and several also compare m_presentation
 * or m_previewSerial. The countdown is started and stopped through setStep(), so a new challenge
 * must be followed by a call to it.
 */
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include "platform/OrloHaptics.h"
#include "platform/OrloQtAudioInput.h"
#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"
#include "ui/voice/OrloPersonalVoiceRecordRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One interface string in both languages, found by its key. Some entries are fragments joined to a
// number or a quoted name, so the spaces at their ends belong to the text. Placeholders %1 to %4
// must stay in both languages, because the same arguments fill either one.
struct Text {
    const char *key;
    const char *en;
    const char *vi;
};

// clang-format off
const Text kTexts[] = {
    {"startFailed",
     "Could not start live microphone recording. Check Microphone permission and retry.",
     "Không thể khởi động micro trực tiếp. Kiểm tra quyền Micro của ứng dụng rồi thử lại."},
    {"noAudio",
     "No microphone audio captured. Please retry sentence ",
     "Không thu được âm thanh từ micro. Vui lòng thử ghi lại câu "},
    {"tooShort",
     "Take was %1s (minimum %2s required). Please read sentence %3/%4 completely before stopping.",
     "Bản ghi mới được %1 giây (cần tối thiểu %2 giây). Hãy đọc trọn vẹn câu %3/%4 rồi bấm Dừng."},
    {"accepted1", "Sentence ", "Đã xác thực câu "},
    {"accepted2", " verified — ready for the next one!", " — tiếp tục đọc câu tiếp theo!"},
    {"done1", "Fused ", "Đã ghép "},
    {"done2", " Studio takes & activated ", " câu Studio & kích hoạt giọng "},
    {"done3", " for Ovalin!", " cho Ovalin!"},
    {"defaultName", "Personal Voice", "Giọng cá nhân"},
    {"digitsHeard", "Digits heard: ", "Số nghe được: "},
    {"pcHeard", "PC heard: ", "PC nghe thấy: "},
    {"listFailed",
     "Could not load Personal Voices from PC. Check your PC is updated and connected.",
     "Không tải được danh sách Giọng Cá Nhân từ PC. Kiểm tra PC đã cập nhật bản mới và đang kết nối."},
    {"switchedDefault", "Switched back to Default Orlo voice", "Đã chuyển về giọng Orlo mặc định"},
    {"setActive", "Set as Ovalin's active voice", "Đã đặt làm giọng mặc định của Ovalin"},
    {"previewUnplayable", "Unable to play preview audio on this device.",
     "Không thể phát âm thanh nghe thử trên thiết bị."},
    {"deleted", "Deleted ", "Đã xóa giọng "},
    {"defaultOrlo", "Default Orlo", "Giọng Orlo mặc định"},
    {"titleList", "Personal Voice", "Giọng Trợ Lý Cá Nhân"},
    {"titleConsent", "Legal Consent", "Cam Kết Pháp Lý"},
    {"titleRecord", "Live Mic Verification", "Ghi Âm Trực Tiếp"},
    {"deleteBefore", "", "Giọng "},
    {"deleteAfter",
     " will be permanently removed from your PC. If active, Ovalin will switch back to Default Orlo.",
     " sẽ bị xóa hoàn toàn khỏi PC của bạn. Nếu đang dùng giọng này, Ovalin sẽ chuyển về giọng mặc định."},
    {"privacySealed",
     "100% processed & stored locally on your paired PC (E2EE). Used solely to replace Ovalin's assistant voice; raw recordings are deleted immediately.",
     "100% xử lý cục bộ trên PC của bạn (mã hóa E2EE). Chỉ dùng thay thế giọng trợ lý Ovalin, tự xóa bản ghi gốc ngay sau khi trích xuất đặc trưng."},
    {"privacyPlain",
     "100% processed & stored locally on your paired PC. Used solely to replace Ovalin's assistant voice; raw recordings are deleted immediately.",
     "100% xử lý cục bộ trên PC của bạn. Chỉ dùng thay thế giọng trợ lý Ovalin, tự xóa bản ghi gốc ngay sau khi trích xuất đặc trưng."},
};
// clang-format on

std::shared_ptr<OrloAudioInput> &viewInput() {
    // Null until setAudioForViews() fills it. Returning a reference lets that setter assign
    // straight into the slot, and a null slot makes init() create the real device.
    static std::shared_ptr<OrloAudioInput> input;
    return input;
}
std::shared_ptr<OrloAudioPlayerFactory> &viewPlayers() {
    static std::shared_ptr<OrloAudioPlayerFactory> players;
    return players;
}

// QString::number uses the C locale, so the decimal sign is a dot in both languages: 3 becomes
// "3.0".
QString oneDecimal(double v) {
    return QString::number(v, 'f', 1);
}

} // namespace

// Used when a view creates the controller: it takes no audio arguments, so input and players come
// from the shared slots. They are read once here, and changing the slots later does not affect a
// controller that already exists.
OrloPersonalVoiceSheetController::OrloPersonalVoiceSheetController(QObject *parent) : QObject(parent) {
    init(viewInput(), viewPlayers(), OrloTimerSource::forViews());
}

// Takes its audio and timers from the caller. Any of the three may be null, and init() then puts
// the system one in its place.
OrloPersonalVoiceSheetController::OrloPersonalVoiceSheetController(
    std::shared_ptr<OrloAudioInput> input, std::shared_ptr<OrloAudioPlayerFactory> players,
    std::shared_ptr<OrloTimerSource> timers, QObject *parent)
    : QObject(parent) {
    init(std::move(input), std::move(players), std::move(timers));
}

// Shared by both constructors. The recorder becomes a child of this object, so it is still alive
// while the destructor body runs and is deleted by QObject afterwards.
void OrloPersonalVoiceSheetController::init(std::shared_ptr<OrloAudioInput> input,
                                            std::shared_ptr<OrloAudioPlayerFactory> players,
                                            std::shared_ptr<OrloTimerSource> timers) {
    if (!input)
        input = std::make_shared<OrloQtAudioInput>();
    if (!players)
        players = OrloAudioPlayerFactory::system();
    m_timers = timers ? std::move(timers) : OrloTimerSource::system();
    m_recorder = new PersonalVoiceLiveRecorder(std::move(input), std::move(players), m_timers, this);
    // Starting or stopping a take alters the bottom controls and the capsules, so it emits the
    // full changed(). Elapsed time and levels move all through a take and emit only liveChanged(),
    // which spares the rest of the sheet from being read again at each tick.
    connect(m_recorder, &PersonalVoiceLiveRecorder::isRecordingChanged, this,
            &OrloPersonalVoiceSheetController::changed);
    // The live values also read the sentence numbers and the language.
    connect(this, &OrloPersonalVoiceSheetController::changed, this,
            &OrloPersonalVoiceSheetController::liveChanged);
    connect(m_recorder, &PersonalVoiceLiveRecorder::elapsedSecChanged, this,
            &OrloPersonalVoiceSheetController::liveChanged);
    connect(m_recorder, &PersonalVoiceLiveRecorder::waveformLevelsChanged, this,
            &OrloPersonalVoiceSheetController::liveChanged);
}

OrloPersonalVoiceSheetController::~OrloPersonalVoiceSheetController() {
    // Set before the cleanup, so that a callback arriving from it finds the sheet already gone.
    m_gone = true;
    m_countdownTimer.reset();
    if (m_recorder)
        m_recorder->cleanup();
}

void OrloPersonalVoiceSheetController::setAudioForViews(std::shared_ptr<OrloAudioInput> input,
                                                        std::shared_ptr<OrloAudioPlayerFactory> players) {
    // Reaches only controllers constructed after this call. Passing null goes back to the real
    // device, as init() fills in what is missing.
    viewInput() = std::move(input);
    viewPlayers() = std::move(players);
}

// ---- Rules ----

bool OrloPersonalVoiceSheetController::isVietnamese(const QString &lang) {
    // Accepts a bare code as well as one with a region, in any case and with spaces around it: "
    // VI-vn " counts as Vietnamese. Everything else falls back to English.
    return lang.trimmed().toLower().startsWith(QLatin1String("vi"));
}

// Searches the table by the content of the key, not by its address. A key that is not in the table
// gives a null string without an error, so a new key must be added to kTexts as well.
QString OrloPersonalVoiceSheetController::text(const char *key, const QString &lang) {
    const bool vi = isVietnamese(lang);
    for (const Text &t : kTexts) {
        if (std::strcmp(t.key, key) == 0)
            return QString::fromUtf8(vi ? t.vi : t.en);
    }
    return QString();
}

// Cuts a name to 48 visible characters. It counts grapheme clusters rather than UTF-16 units, so
// an emoji or a letter with combining marks counts once and is never split. A name of exactly 48
// comes back unchanged; one of 50 plain letters keeps the first 48.
QString OrloPersonalVoiceSheetController::limitDisplayName(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype next = 0;
    while ((next = finder.toNextBoundary()) >= 0) {
        // The boundary at the start of the text closes no character, so it must not be counted.
        if (next == 0)
            continue;
        ++count;
        if (count == 48)
            return next < text.size() ? text.left(next) : text;
    }
    return text;
}

double
OrloPersonalVoiceSheetController::takeMaxDuration(const std::optional<PersonalVoiceChallengeStep> &step,
                                                  const PersonalVoiceChallenge &challenge) {
    // The limit of the sentence itself wins over that of the challenge. The take ends 0.1 s before
    // it, within 2.5 to 7.9 s: a limit of 6 gives 5.9, a limit of 2 is raised to 2.5, and a limit
    // of 10 is lowered to 7.9.
    const double limit = step ? step->maxDurationSec : challenge.stepMaxDurationSec;
    return std::min(std::max(limit - 0.1, 2.5), 7.9);
}

// The challenge can raise the minimum but not bring it below 2.2 s: 1.5 becomes 2.2, while 3 stays
// 3.
double OrloPersonalVoiceSheetController::takeMinDuration(const PersonalVoiceChallenge &challenge) {
    return std::max(challenge.stepMinDurationSec, 2.2);
}

// The active key may hold either the voice's own key or "pv:" followed by its id, so both forms
// have to be compared.
bool OrloPersonalVoiceSheetController::isVoiceActive(const PersonalVoiceItem &voice,
                                                     const QString &activeKey) {
    return activeKey == voice.voiceKey || activeKey == QStringLiteral("pv:") + voice.id;
}

// Joins what the PC understood into one line, for example: Digits heard: 4821 · PC heard: "hello".
// An empty part is left out together with its separator, and with both empty the result is empty,
// which applyStepResult() takes as nothing to show.
QString OrloPersonalVoiceSheetController::heardInfo(const QString &heardDigits, const QString &transcript,
                                                    const QString &lang) {
    QStringList lines;
    if (!heardDigits.isEmpty())
        lines << text("digitsHeard", lang) + heardDigits;
    if (!transcript.isEmpty())
        lines << text("pcHeard", lang) + QLatin1Char('"') + transcript + QLatin1Char('"');
    return lines.join(QStringLiteral(" · "));
}

// ---- Fields ----

void OrloPersonalVoiceSheetController::setStore(OrloAppStore *store) {
    if (m_store == store)
        return;
    // The old store and its prefs are separate senders, so each needs its own disconnect, and both
    // must happen while m_store still points to the old store. Otherwise its changes would go on
    // refreshing this sheet.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    if (m_store && m_store->prefs())
        disconnect(m_store->prefs(), nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &OrloAppStore::personalVoiceStateChanged, this,
                &OrloPersonalVoiceSheetController::changed);
        if (OrloPrefs *prefs = m_store->prefs()) {
            // Pairing and key decide which privacy note isPairingSealed() selects, so a change to
            // either has to refresh the sheet.
            connect(prefs, &OrloPrefs::isPairedChanged, this, &OrloPersonalVoiceSheetController::changed);
            connect(prefs, &OrloPrefs::e2eeKeyB64Changed, this, &OrloPersonalVoiceSheetController::changed);
        }
    }
    emit storeChanged();
    emit changed();
}

void OrloPersonalVoiceSheetController::setLang(const QString &lang) {
    if (m_lang == lang)
        return;
    m_lang = lang;
    emit langChanged();
    emit changed();
}

QVariant OrloPersonalVoiceSheetController::pendingDeleteVoiceValue() const {
    return m_pendingDeleteVoice ? QVariant::fromValue(*m_pendingDeleteVoice) : QVariant();
}

void OrloPersonalVoiceSheetController::setConsentOwner(bool on) {
    if (m_consentOwner == on)
        return;
    m_consentOwner = on;
    emit changed();
}

void OrloPersonalVoiceSheetController::setConsentNoImpersonation(bool on) {
    if (m_consentNoImpersonation == on)
        return;
    m_consentNoImpersonation = on;
    emit changed();
}

void OrloPersonalVoiceSheetController::setConsentResponsibility(bool on) {
    if (m_consentResponsibility == on)
        return;
    m_consentResponsibility = on;
    emit changed();
}

void OrloPersonalVoiceSheetController::setEnrollLang(const QString &code) {
    if (m_enrollLang == code)
        return;
    m_enrollLang = code;
    emit changed();
}

void OrloPersonalVoiceSheetController::setDisplayNameDraft(const QString &text) {
    // The comparison below uses the shortened text. With 48 characters already stored, typing a
    // 49th gives the same draft again, although the input field now holds one more.
    const QString limited = limitDisplayName(text);
    if (m_displayNameDraft == limited) {
        // The field still shows what was typed: tell it again.
        if (limited != text)
            emit changed();
        return;
    }
    m_displayNameDraft = limited;
    emit changed();
}

// ---- Derived ----

bool OrloPersonalVoiceSheetController::allConsentsAccepted() const {
    return m_consentOwner && m_consentNoImpersonation && m_consentResponsibility;
}

bool OrloPersonalVoiceSheetController::isChallengeExpired() const {
    // Having no challenge counts as expired. The remaining seconds are the value last stored by
    // applyChallenge() or updateCountdown(), not a fresh reading of the clock.
    return !m_activeChallenge || m_remainingCountdownSec < 1;
}

std::optional<PersonalVoiceChallengeStep> OrloPersonalVoiceSheetController::activeStepSpec() const {
    // The PC can send the next sentence along with its answer, and that one takes precedence over
    // the sentence in the challenge. The index check ignores an override that belongs to another
    // sentence.
    if (m_currentStepOverride && m_currentStepOverride->stepIndex == m_currentStepIndex)
        return m_currentStepOverride;
    if (m_activeChallenge)
        return m_activeChallenge->step(m_currentStepIndex);
    return std::nullopt;
}

int OrloPersonalVoiceSheetController::recordTotalSteps() const {
    if (!m_activeChallenge)
        return 5;
    // The rules class needs at least one sentence, so a total of zero or less from the PC becomes
    // 1. Before a challenge arrives, 5 stands in.
    return static_cast<int>(std::max<qint64>(1, m_activeChallenge->totalSteps));
}

bool OrloPersonalVoiceSheetController::recordIsConsentStep() const {
    const auto step = activeStepSpec();
    // While no sentence is known, the first one is taken as the consent sentence. Once a step is
    // there, its own kind decides, whatever its position.
    return step ? step->isConsentOtp() : m_currentStepIndex == 1;
}

QString OrloPersonalVoiceSheetController::recordCodeDigits() const {
    const auto step = activeStepSpec();
    // Digits given for this sentence win; without them the code of the whole challenge is shown.
    if (step && !step->otpDigits.isEmpty())
        return step->otpDigits;
    return m_activeChallenge ? m_activeChallenge->otpDigits : QString();
}

QString OrloPersonalVoiceSheetController::recordSentence() const {
    const auto step = activeStepSpec();
    return step ? step->text : QString();
}

double OrloPersonalVoiceSheetController::recordMinDurationSec() const {
    return m_activeChallenge ? m_activeChallenge->stepMinDurationSec : 2.2;
}

QString OrloPersonalVoiceSheetController::recordBottomState() const {
    using R = OrloPersonalVoiceRecordRules;
    return R::bottomName(
        R::bottom(m_isEnrolling, m_recorder && m_recorder->isRecording(), isRecordBlocked()));
}

QString OrloPersonalVoiceSheetController::recordProgressTitle() const {
    return OrloPersonalVoiceRecordRules::progressTitle(currentStepIndex(), recordTotalSteps(),
                                                       isVietnamese(m_lang));
}

QString OrloPersonalVoiceSheetController::recordChipText() const {
    return OrloPersonalVoiceRecordRules::chipText(completedSteps(), recordTotalSteps(), isVietnamese(m_lang));
}

bool OrloPersonalVoiceSheetController::recordChipDone() const {
    return OrloPersonalVoiceRecordRules::chipDone(completedSteps());
}

QStringList OrloPersonalVoiceSheetController::recordCapsules() const {
    return OrloPersonalVoiceRecordRules::capsules(recordTotalSteps(), currentStepIndex(), completedSteps(),
                                                  m_recorder && m_recorder->isRecording());
}

QStringList OrloPersonalVoiceSheetController::recordCodeTiles() const {
    return OrloPersonalVoiceRecordRules::codeTiles(recordCodeDigits());
}

QString OrloPersonalVoiceSheetController::recordSentenceLabel() const {
    return OrloPersonalVoiceRecordRules::sentenceLabel(recordIsConsentStep(), currentStepIndex(),
                                                       recordTotalSteps(), isVietnamese(m_lang));
}

QString OrloPersonalVoiceSheetController::recordEnrollingTitle() const {
    return OrloPersonalVoiceRecordRules::enrollingTitle(currentStepIndex(), recordTotalSteps(),
                                                        isVietnamese(m_lang));
}

QString OrloPersonalVoiceSheetController::recordButtonLabel() const {
    return OrloPersonalVoiceRecordRules::recordLabel(hasEnrollError(), currentStepIndex(), recordTotalSteps(),
                                                     isVietnamese(m_lang));
}

QString OrloPersonalVoiceSheetController::recordStopLabel() const {
    return OrloPersonalVoiceRecordRules::stopLabel(currentStepIndex(), recordTotalSteps(),
                                                   isVietnamese(m_lang));
}

QString OrloPersonalVoiceSheetController::recordStatus() const {
    using R = OrloPersonalVoiceRecordRules;
    return R::statusName(
        R::status(m_recorder->isRecording(), m_recorder->elapsedSec(), recordMinDurationSec()));
}

QString OrloPersonalVoiceSheetController::recordStatusText() const {
    using R = OrloPersonalVoiceRecordRules;
    // Works from the same three inputs as recordStatus(), so the words shown always match the
    // status name.
    return R::statusText(
        R::status(m_recorder->isRecording(), m_recorder->elapsedSec(), recordMinDurationSec()),
        currentStepIndex(), recordTotalSteps(), isVietnamese(m_lang));
}

QList<qreal> OrloPersonalVoiceSheetController::recordBarHeights() const {
    return OrloPersonalVoiceRecordRules::barHeights(m_recorder->waveformLevels());
}

QString OrloPersonalVoiceSheetController::navTitle() const {
    switch (m_step) {
    case Consent:
        return text("titleConsent", m_lang);
    case Record:
        return text("titleRecord", m_lang);
    case List:
        break;
    }
    return text("titleList", m_lang);
}

QString OrloPersonalVoiceSheetController::deleteQuestionMessage() const {
    if (!m_pendingDeleteVoice)
        return QString();
    return text("deleteBefore", m_lang) + QLatin1Char('"') + m_pendingDeleteVoice->name + QLatin1Char('"') +
           text("deleteAfter", m_lang);
}

bool OrloPersonalVoiceSheetController::isPairingSealed() const {
    if (!m_store || !m_store->prefs())
        return false;
    // Pairing alone is not enough: the stored key must also be valid. This result decides whether
    // the list's privacy note speaks of E2EE.
    return m_store->prefs()->isPaired() && OrloCrypto::isValidKeyB64(m_store->prefs()->e2eeKeyB64());
}

QString OrloPersonalVoiceSheetController::listPrivacyNote() const {
    return text(isPairingSealed() ? "privacySealed" : "privacyPlain", m_lang);
}

bool OrloPersonalVoiceSheetController::builtInVoiceActive() const {
    if (!m_store)
        return true;
    const PersonalVoiceState &state = m_store->personalVoiceState();
    // The built-in voice has no entry in the list, so it counts as active when no listed voice
    // does. This covers an empty list and also an active key that matches no voice any more.
    return std::none_of(state.voices.cbegin(), state.voices.cend(), [&](const PersonalVoiceItem &v) {
        return isVoiceActive(v, state.activeAssistantVoice);
    });
}

QString OrloPersonalVoiceSheetController::activeVoiceName() const {
    if (m_store) {
        if (const std::optional<PersonalVoiceItem> item = m_store->personalVoiceState().activeVoiceItem())
            return item->name;
    }
    return text("defaultOrlo", m_lang);
}

QString OrloPersonalVoiceSheetController::studioBadgeText(qint64 takesFused) {
    // The badge needs at least five fused takes: 5 gives "Studio 5x", while 4 gives a null string.
    return takesFused >= 5 ? QStringLiteral("Studio %1x").arg(takesFused) : QString();
}

QString OrloPersonalVoiceSheetController::deviceBadgeText(const QString &enrolledFromDevice) {
    return enrolledFromDevice.toUpper();
}

QString OrloPersonalVoiceSheetController::createdDateText(const QString &createdAtUtc) {
    // Keeps the year, month and day of an ISO 8601 timestamp. This is the UTC day, with no
    // conversion to local time; a shorter text comes back whole.
    return createdAtUtc.left(10);
}

void OrloPersonalVoiceSheetController::openAppSettings() {
    // No settings page of its own on a desktop: the sound server's own tools manage the microphone.
}

bool OrloPersonalVoiceSheetController::isVoiceKeyActive(const QString &voiceKey,
                                                        const QString &voiceId) const {
    if (!m_store)
        return false;
    // Fills in just the two fields that isVoiceActive() reads. Without a store the answer is
    // false, whereas builtInVoiceActive() then says true, so exactly the built-in voice appears as
    // chosen.
    PersonalVoiceItem v;
    v.voiceKey = voiceKey;
    v.id = voiceId;
    return isVoiceActive(v, m_store->personalVoiceState().activeAssistantVoice);
}

QString OrloPersonalVoiceSheetController::builtInPreviewLang() const {
    return isVietnamese(m_lang) ? QStringLiteral("vi") : QStringLiteral("en");
}

// ---- Actions ----

void OrloPersonalVoiceSheetController::appear() {
    // Lets answers be accepted again after an earlier disappear(). The enrolment language starts
    // out as the interface language each time the sheet opens.
    m_gone = false;
    m_enrollLang = builtInPreviewLang();
    emit changed();
    refreshVoiceList();
}

void OrloPersonalVoiceSheetController::disappear() {
    m_gone = true;
    // Raising both counters makes permission, challenge and preview answers still under way out of
    // date. m_gone alone would not do: if the sheet is opened again before such an answer comes,
    // the flag is false once more, but the old number no longer matches.
    ++m_presentation;
    ++m_previewSerial;
    m_countdownTimer.reset();
    m_recorder->cleanup();
    // The coroutines just made out of date return before they clear their markers, so the markers
    // have to be cleared here or they would still show as busy when the sheet opens again.
    if (m_isRequestingChallenge || m_loadingPreviewKey) {
        m_isRequestingChallenge = false;
        m_loadingPreviewKey.reset();
        emit changed();
    }
}

void OrloPersonalVoiceSheetController::close() {
    OrloHaptics::lightImpact();
    disappear();
    emit dismissRequested();
}

void OrloPersonalVoiceSheetController::goBack() {
    // While the PC is checking a take there is no way back, so its answer meets the recording
    // screen it belongs to.
    if (m_isEnrolling)
        return;
    OrloHaptics::lightImpact();
    // Drops a running take without sending it. The challenge itself is kept; only its countdown
    // stops, through setStep().
    m_recorder->cancelRecording();
    // A challenge still on its way is applied when it comes, and opens the recording screen.
    setStep(List);
}

void OrloPersonalVoiceSheetController::startCreate() {
    if (m_store && m_store->personalVoiceState().isQuotaReached())
        return;
    OrloHaptics::mediumImpact();
    m_recorder->stopPreview();
    // A challenge request still running keeps its marker and is applied when it comes.
    m_statusBannerError.reset();
    // Consents are never carried over from an earlier attempt: each new voice starts with all
    // three unticked, and requestChallengeAndEnterRecordStep() refuses until all are set.
    m_consentOwner = m_consentNoImpersonation = m_consentResponsibility = false;
    m_displayNameDraft.clear();
    m_micPermissionDenied = false;
    m_activeChallenge.reset();
    m_currentStepIndex = 1;
    m_completedSteps = 0;
    m_currentStepOverride.reset();
    m_challengeRequiresReset = false;
    clearEnrollMessages();
    m_enrollLang = builtInPreviewLang();
    setStep(Consent);
}

void OrloPersonalVoiceSheetController::setStep(Step step) {
    // The countdown runs only on the recording screen with a challenge present. Setting the step
    // that is already shown is not a no-op: it starts the countdown afresh, which
    // runChallengeRequest() relies on after a refresh.
    m_step = step;
    if (m_step == Record && m_activeChallenge)
        scheduleCountdown();
    else
        m_countdownTimer.reset();
    emit changed();
}

void OrloPersonalVoiceSheetController::scheduleCountdown() {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    // A one-shot timer that arms itself again after each tick, as long as the recording screen and
    // a challenge remain. It goes on after reaching zero, but updateCountdown() then finds no
    // change and emits nothing.
    m_countdownTimer = m_timers->singleShot(1.0, [self] {
        if (!self)
            return;
        self->updateCountdown();
        if (self->m_step == Record && self->m_activeChallenge)
            self->scheduleCountdown();
        else
            self->m_countdownTimer.reset();
    });
}

void OrloPersonalVoiceSheetController::updateCountdown() {
    if (m_step != Record || !m_activeChallenge)
        return;
    // The remaining time is worked out from the clock, not by counting ticks, so late ticks add no
    // error. With 120 s allowed and 3.7 s gone, the elapsed time is floored to 3 and 117 is left.
    // The two max() calls keep elapsed and remaining time from going negative.
    const double elapsed = std::floor(std::max(0.0, m_timers->nowSeconds() - m_challengeReceivedAt));
    const qint64 left = std::max<qint64>(0, m_activeChallenge->expiresInSec - static_cast<qint64>(elapsed));
    if (left != m_remainingCountdownSec) {
        m_remainingCountdownSec = left;
        emit changed();
    }
}

void OrloPersonalVoiceSheetController::clearEnrollMessages() {
    m_stepSuccessBanner.reset();
    m_enrollErrorMsg.reset();
    m_enrollHeardInfo.reset();
}

void OrloPersonalVoiceSheetController::toast(const QString &message) {
    if (m_store)
        m_store->showToast(message);
}

void OrloPersonalVoiceSheetController::refreshVoiceList() {
    if (!m_store || !m_store->prefs()->isPaired())
        return;
    // The marker must be set before the coroutine starts, since that runs at once up to its first
    // wait. An answer that is ready immediately would otherwise clear the marker first and leave
    // it set for good.
    m_isLoadingList = true;
    m_statusBannerError.reset();
    emit changed();
    runReload();
}

QCoro::Task<> OrloPersonalVoiceSheetController::runReload() {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    // This object may be destroyed during the wait, so from here on members are reached through
    // self only after it has been checked. The list itself stays in the store and is read from
    // there; this answer only ends the loading state or sets the banner.
    const auto state = co_await m_store->fetchPersonalVoices();
    if (!self)
        co_return;
    self->m_isLoadingList = false;
    if (!state)
        self->m_statusBannerError = text("listFailed", self->m_lang);
    emit self->changed();
}

void OrloPersonalVoiceSheetController::performSelectVoice(const QString &voiceKey) {
    if (!m_store)
        return;
    m_selectingVoiceKey = voiceKey;
    m_statusBannerError.reset();
    emit changed();
    runSelect(voiceKey);
}

// The key is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the wait.
QCoro::Task<> OrloPersonalVoiceSheetController::runSelect(QString voiceKey) {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    const PersonalVoiceActionResult result = co_await m_store->selectPersonalVoice(voiceKey);
    if (!self)
        co_return;
    self->m_selectingVoiceKey.reset();
    if (result.ok) {
        OrloHaptics::current().success();
        // The key "default" stands for the built-in voice and gets its own message.
        self->toast(
            text(voiceKey == QLatin1String("default") ? "switchedDefault" : "setActive", self->m_lang));
    } else {
        self->m_statusBannerError = result.errorMessage;
    }
    emit self->changed();
}

void OrloPersonalVoiceSheetController::togglePreview(const QString &voiceKey, const QString &voiceLang) {
    // A second tap on the voice being played only stops it. Any other tap stops the current clip
    // and asks for a new one.
    if (m_recorder->isPlayingPreview() && m_recorder->playingPreviewKey() == voiceKey) {
        m_recorder->stopPreview();
        return;
    }
    if (!m_store)
        return;
    m_recorder->stopPreview();
    // Ends the assistant's speech so that the two do not sound over each other.
    m_store->stopTtsPlayback();
    m_loadingPreviewKey = voiceKey;
    m_statusBannerError.reset();
    emit changed();
    // Each request carries its own number. If voice A is asked for as 1 and B as 2, A's late
    // answer no longer equals m_previewSerial and is dropped, while the loading marker stays on B.
    runPreview(voiceKey, voiceLang, ++m_previewSerial);
}

QCoro::Task<> OrloPersonalVoiceSheetController::runPreview(QString voiceKey, QString voiceLang,
                                                           quint64 serial) {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    const PersonalVoicePreviewResult result = co_await m_store->previewPersonalVoice(voiceKey, voiceLang);
    if (!self || self->m_gone || serial != self->m_previewSerial)
        co_return; // a newer preview (or none at all) is wanted now; its marker stays
    self->m_loadingPreviewKey.reset();
    if (result.wavData) {
        // A take being recorded or checked keeps the microphone: the clip is not played over it.
        if (self->m_recorder->isRecording() || self->m_isEnrolling) {
            emit self->changed();
            co_return;
        }
        // A false result means that the clip could not be started; the user then sees a text of
        // this sheet, as there is no error from the PC to show.
        if (!self->m_recorder->playPreviewWav(*result.wavData, voiceKey))
            self->m_statusBannerError = text("previewUnplayable", self->m_lang);
    } else if (!result.errorMessage.isEmpty()) {
        self->m_statusBannerError = result.errorMessage;
    }
    emit self->changed();
}

void OrloPersonalVoiceSheetController::askDelete(const QString &voiceId) {
    if (!m_store)
        return;
    for (const PersonalVoiceItem &v : m_store->personalVoiceState().voices) {
        if (v.id == voiceId) {
            OrloHaptics::mediumImpact();
            // Keeps a copy of the voice, so the question can still name it if the list is reloaded
            // while it is open. An id that is not in the list opens no question.
            m_pendingDeleteVoice = v;
            m_showDeleteConfirm = true;
            emit changed();
            return;
        }
    }
}

void OrloPersonalVoiceSheetController::cancelDelete() {
    m_pendingDeleteVoice.reset();
    m_showDeleteConfirm = false;
    emit changed();
}

void OrloPersonalVoiceSheetController::confirmDelete() {
    m_showDeleteConfirm = false;
    if (!m_pendingDeleteVoice) {
        emit changed();
        return;
    }
    // Copied out before the optional is reset, since a reference into it would be invalid
    // afterwards. Clearing it first also means that a second confirmation finds nothing pending
    // and deletes nothing.
    const PersonalVoiceItem voice = *m_pendingDeleteVoice;
    m_pendingDeleteVoice.reset();
    performDeleteVoice(voice);
}

void OrloPersonalVoiceSheetController::performDeleteVoice(const PersonalVoiceItem &voice) {
    if (!m_store)
        return;
    // Two null strings compare equal, so a voice without a key must not be mistaken for the one
    // being played.
    if (m_recorder->playingPreviewKey() == voice.voiceKey && !voice.voiceKey.isNull())
        m_recorder->stopPreview();
    m_deletingVoiceId = voice.id;
    m_statusBannerError.reset();
    emit changed();
    runDelete(voice);
}

// Holds the whole voice by value: the name is needed for the message after the deletion, when the
// store may no longer list it.
QCoro::Task<> OrloPersonalVoiceSheetController::runDelete(PersonalVoiceItem voice) {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    const PersonalVoiceActionResult result = co_await m_store->deletePersonalVoice(voice.id);
    if (!self)
        co_return;
    self->m_deletingVoiceId.reset();
    if (result.ok) {
        OrloHaptics::current().success();
        self->toast(text("deleted", self->m_lang) + QLatin1Char('"') + voice.name + QLatin1Char('"'));
    } else {
        self->m_statusBannerError = result.errorMessage;
    }
    emit self->changed();
}

void OrloPersonalVoiceSheetController::requestChallengeAndEnterRecordStep() {
    if (!allConsentsAccepted() || !m_store)
        return;
    m_isRequestingChallenge = true;
    m_micPermissionDenied = false;
    clearEnrollMessages();
    // Remembered before permission is asked, because the user's answer may come after the sheet
    // was closed and opened again. The same number then goes on to the challenge request.
    const quint64 presentation = m_presentation;
    // Takes leave the phone only sealed: without a pairing key no challenge is asked for.
    if (m_store->prefs()->isPaired() && !OrloCrypto::isValidKeyB64(m_store->prefs()->e2eeKeyB64())) {
        m_isRequestingChallenge = false;
        m_enrollErrorMsg =
            m_store->personalVoiceErrorMessage(QStringLiteral("e2ee_required"), std::nullopt, m_lang);
        emit changed();
        return;
    }
    emit changed();
    QPointer<OrloPersonalVoiceSheetController> self(this);
    m_recorder->requestMicPermission([self, presentation](bool granted) {
        if (!self || self->m_gone || presentation != self->m_presentation)
            return;
        // A refusal ends the request here, so no challenge starts to expire while the microphone
        // is unavailable.
        if (!granted) {
            self->m_isRequestingChallenge = false;
            self->m_micPermissionDenied = true;
            emit self->changed();
            return;
        }
        self->runChallengeRequest(true, presentation);
    });
}

void OrloPersonalVoiceSheetController::refreshChallengePrompt() {
    // A new challenge sets the sentence back to 1 and clears the progress, so it must not arrive
    // in the middle of a take or while one is being checked.
    if (!m_store || m_recorder->isRecording() || m_isEnrolling)
        return;
    m_isRequestingChallenge = true;
    clearEnrollMessages();
    emit changed();
    runChallengeRequest(false, m_presentation);
}

QCoro::Task<> OrloPersonalVoiceSheetController::runChallengeRequest(bool enterRecord, quint64 presentation) {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    // The language and consents are read before the wait, so later changes in the form do not
    // affect this request.
    const PersonalVoiceChallengeOutcome outcome = co_await m_store->createPersonalVoiceChallenge(
        m_enrollLang, m_consentOwner, m_consentNoImpersonation, m_consentResponsibility);
    // Applied also when the user went Back meanwhile; dropped only when the sheet has closed.
    if (!self || self->m_gone || presentation != self->m_presentation)
        co_return;
    self->m_isRequestingChallenge = false;
    if (!outcome.challenge) {
        self->m_enrollErrorMsg = outcome.errorMessage;
        emit self->changed();
        co_return;
    }
    self->applyChallenge(*outcome.challenge);
    // Both branches go through setStep(), because applyChallenge() sets the remaining time but
    // starts no timer. A refresh passes the current step, so the user stays on the same screen and
    // only the countdown restarts.
    if (enterRecord)
        self->setStep(Record);
    else
        self->setStep(self->m_step);
}

void OrloPersonalVoiceSheetController::applyChallenge(const PersonalVoiceChallenge &challenge) {
    m_activeChallenge = challenge;
    // The lifetime is counted from arrival on the local clock, so the clocks of PC and phone need
    // not agree. updateCountdown() must read the same timer source.
    m_challengeReceivedAt = m_timers->nowSeconds();
    // Sentences accepted under an earlier challenge do not count for this one, so index, progress
    // and override all return to the first sentence.
    m_currentStepIndex = 1;
    m_completedSteps = 0;
    m_currentStepOverride = challenge.step(1);
    m_remainingCountdownSec = challenge.expiresInSec;
    m_challengeRequiresReset = false;
    clearEnrollMessages();
    emit changed();
}

void OrloPersonalVoiceSheetController::beginLiveRecording() {
    if (!m_activeChallenge || isChallengeExpired() || m_challengeRequiresReset || m_isEnrolling)
        return;
    clearEnrollMessages();
    if (m_store) {
        // A voice recording running elsewhere in the app is ended first, and so is spoken output,
        // which the microphone could otherwise pick up in the take.
        if (OrloVoiceController *voice = m_store->voice(); voice && voice->isRecording())
            voice->stopRecording(false);
        m_store->stopTtsPlayback();
    }
    // At this length the recorder calls back and the take is submitted just as if the stop button
    // had been pressed.
    const double maxDuration = takeMaxDuration(activeStepSpec(), *m_activeChallenge);
    QPointer<OrloPersonalVoiceSheetController> self(this);
    if (!m_recorder->startRecording(maxDuration, [self] {
            if (self)
                self->stopAndSubmitRecording();
        })) {
        // The challenge and the sentence stay as they are, so the user can try again as long as
        // the countdown has not run out.
        m_enrollErrorMsg = text("startFailed", m_lang);
    }
    emit changed();
}

void OrloPersonalVoiceSheetController::stopAndSubmitRecording() {
    if (!m_activeChallenge) {
        m_recorder->cancelRecording();
        return;
    }
    // A second stop (the button right after the automatic one) finds no take and sends nothing.
    if (!m_recorder->isRecording() || m_isEnrolling)
        return;
    // A copy, because the request outlives this call and m_activeChallenge may be reset or
    // replaced in the meantime.
    const PersonalVoiceChallenge challenge = *m_activeChallenge;
    const qint64 i = m_currentStepIndex;
    const qint64 n = std::max<qint64>(1, challenge.totalSteps);
    // This ends the recording and takes the data out of the recorder. A take refused below is
    // therefore lost, and the sentence must be read again.
    const PersonalVoiceLiveRecorder::Take take = m_recorder->stopAndConsumeWavData();
    if (!take.data) {
        m_enrollErrorMsg = text("noAudio", m_lang) + QStringLiteral("%1/%2.").arg(i).arg(n);
        emit changed();
        return;
    }
    const double m = takeMinDuration(challenge);
    // A short take is refused here without asking the PC. With a challenge minimum of 1.5 s, m is
    // 2.2, so a take of 1.8 s reports "Take was 1.8s (minimum 2.2s required)" and leaves the
    // sentence number as it was.
    if (take.durationSec < m) {
        m_enrollErrorMsg =
            text("tooShort", m_lang)
                .arg(oneDecimal(take.durationSec), oneDecimal(m), QString::number(i), QString::number(n));
        m_enrollHeardInfo.reset();
        emit changed();
        return;
    }
    // From here until applyStepResult(), this flag blocks going back, a new take, a second stop
    // and a new challenge. It is set before the coroutine starts so that even an immediate answer
    // can clear it.
    m_isEnrolling = true;
    clearEnrollMessages();
    emit changed();
    runEnrollStep(challenge, i, *take.data);
}

QCoro::Task<> OrloPersonalVoiceSheetController::runEnrollStep(PersonalVoiceChallenge challenge,
                                                              qint64 stepIndex, QByteArray wav) {
    QPointer<OrloPersonalVoiceSheetController> self(this);
    const PersonalVoiceStepResult result = co_await m_store->enrollPersonalVoiceStep(
        challenge.challengeId, stepIndex, m_displayNameDraft, std::move(wav), true);
    // Unlike previews and challenges, this answer is applied even when the sheet has closed:
    // applyStepResult() is where m_isEnrolling is cleared, and without it no further take could
    // begin.
    if (!self)
        co_return;
    self->applyStepResult(result);
}

void OrloPersonalVoiceSheetController::applyStepResult(const PersonalVoiceStepResult &result) {
    // Cleared for each of the three outcomes that follow: enrolment finished, sentence accepted
    // with more to come, or take refused.
    m_isEnrolling = false;
    if (result.ok && result.completed) {
        OrloHaptics::current().success();
        // The finished voice may be absent from the answer; the total number of sentences and a
        // general name then fill the message.
        const qint64 fused = result.voice ? result.voice->takesFused : result.totalSteps;
        const QString name = result.voice ? result.voice->name : text("defaultName", m_lang);
        toast(text("done1", m_lang) + QString::number(fused) + text("done2", m_lang) + QLatin1Char('"') +
              name + QLatin1Char('"') + text("done3", m_lang));
        // The challenge is used up, so its state is cleared before setStep() shows the list and
        // stops the countdown.
        m_activeChallenge.reset();
        m_currentStepIndex = 1;
        m_completedSteps = 0;
        m_currentStepOverride.reset();
        m_challengeRequiresReset = false;
        m_stepSuccessBanner.reset();
        setStep(List);
        return;
    }
    if (result.ok) {
        OrloHaptics::current().success();
        m_completedSteps = result.completedSteps;
        if (result.nextStep) {
            // The index and the override are set together, since activeStepSpec() uses an override
            // only when its index equals the current one.
            m_currentStepIndex = result.nextStep->stepIndex;
            m_currentStepOverride = result.nextStep;
        } else {
            // Without a next sentence from the PC, the one after the accepted count is taken from
            // the challenge: 2 of 5 done gives 3. The total is the upper bound, so 5 of 5 stays at
            // 5 rather than moving to 6.
            m_currentStepIndex = std::min(m_completedSteps + 1, result.totalSteps);
            m_currentStepOverride =
                m_activeChallenge ? m_activeChallenge->step(m_currentStepIndex) : std::nullopt;
        }
        m_stepSuccessBanner = text("accepted1", m_lang) + QString::number(m_completedSteps) +
                              QLatin1Char('/') + QString::number(result.totalSteps) +
                              text("accepted2", m_lang);
        emit changed();
        return;
    }
    // A refused take leaves index and progress alone, so the same sentence is tried again. If the
    // PC wants a new challenge, the flag makes beginLiveRecording() refuse until applyChallenge()
    // or startCreate() clears it.
    if (result.requiresNewChallenge())
        m_challengeRequiresReset = true;
    m_enrollErrorMsg = result.errorMessage;
    // Shows the user what the PC understood, to help with the next try. With nothing heard the
    // optional is reset instead of holding an empty text.
    const QString heard = heardInfo(result.heardDigits, result.transcript, m_lang);
    if (heard.isEmpty())
        m_enrollHeardInfo.reset();
    else
        m_enrollHeardInfo = heard;
    emit changed();
}
