/*
 * Decides what the input capsule shows and does in its voice and typing forms. The rules are
 * functions of an Inputs snapshot, which inputs() gathers afresh from the local fields, the store
 * and its voice controller, so they can be run without any of these. Store and field changes are
 * funnelled into derivedChanged, while sound levels have a signal of their own. Taps play a haptic
 * and then act on the store or switch the typing flag; a successful send also resets the draft and
 * the composer height.
 */
#include "ui/kit/OrloCapsuleController.h"

#include "platform/OrloHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloTextSanitizer.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QFont>
#include <QHash>

namespace {

// Recording in the dark theme; the light theme uses its red accent.
const QColor kDarkRecording = QColor::fromRgb(226, 120, 140);

// Only the state is lowered, so the word passed in must already be lower case.
bool stateIs(const QString &state, const char *word) {
    return state.toLower() == QLatin1String(word);
}

} // namespace

OrloCapsuleController::OrloCapsuleController(QObject *parent) : OrloStoreViewController(parent) {}

// ---- Rules ----

bool OrloCapsuleController::effectiveTypingMode(const Inputs &in) {
    // The draft is not trimmed here, unlike in hasSendableContent: a single blank keeps the typing
    // form open but cannot be sent. A quote likewise holds the form open without being content.
    return in.isTypingMode || !in.draftText.isEmpty() || in.hasImages || in.hasVideo || in.hasFile ||
           in.hasQuote;
}

bool OrloCapsuleController::hasSendableContent(const Inputs &in) {
    return !in.draftText.trimmed().isEmpty() || in.hasImages || in.hasVideo || in.hasFile;
}

double OrloCapsuleController::cornerRadius(bool typing) {
    return typing ? kTypingRadius : kVoiceRadius;
}

bool OrloCapsuleController::isSpeaking(const Inputs &in) {
    // Either source is enough: local playback may go on after the server has left its speaking
    // state, and the reverse.
    return in.isPlayingTts || stateIs(in.serverState, "speaking");
}

bool OrloCapsuleController::isWorking(const Inputs &in) {
    return in.serverBusy || stateIs(in.serverState, "thinking") || stateIs(in.serverState, "processing");
}

// The order of the tests is the priority. When a recording runs while a reply is playing and the
// server is busy, the face is Recording; once the recording ends it becomes Speaking, and Working
// after playback and the speaking state are over.
OrloCapsuleController::VoiceFace OrloCapsuleController::voiceFace(const Inputs &in) {
    if (in.isRecording) {
        return VoiceFace::Recording;
    }
    if (isSpeaking(in)) {
        return VoiceFace::Speaking;
    }
    if (isWorking(in)) {
        return VoiceFace::Working;
    }
    return VoiceFace::Idle;
}

QString OrloCapsuleController::voiceFaceName(VoiceFace face) {
    switch (face) {
    case VoiceFace::Recording:
        return QStringLiteral("recording");
    case VoiceFace::Speaking:
        return QStringLiteral("speaking");
    case VoiceFace::Working:
        return QStringLiteral("working");
    case VoiceFace::Idle:
        break;
    }
    return QStringLiteral("idle");
}

// Returns a translation key, not display text, so callers must pass it through OrloI18n::t. An
// empty mode gets the general prompt.
QString OrloCapsuleController::placeholderKey(const QString &chatTargetMode) {
    return chatTargetMode.toLower() == QLatin1String("ide") ? QStringLiteral("Ask Agent directly...")
                                                            : QStringLiteral("Ask Orlo anything...");
}

// A transcript or status of nothing but blanks counts as absent and gives the translated default,
// so the line does not go empty at the start of a recording.
QString OrloCapsuleController::voiceLine(const Inputs &in, const QString &lang) {
    switch (voiceFace(in)) {
    case VoiceFace::Recording:
        return in.liveTranscript.trimmed().isEmpty() ? OrloI18n::t(QStringLiteral("Listening..."), lang)
                                                     : OrloTextSanitizer::cleanForDisplay(in.liveTranscript);
    case VoiceFace::Speaking:
        return OrloI18n::t(QStringLiteral("Orlo is speaking..."), lang);
    case VoiceFace::Working:
        return in.statusText.trimmed().isEmpty() ? OrloI18n::t(QStringLiteral("Thinking..."), lang)
                                                 : OrloTextSanitizer::cleanForDisplay(in.statusText);
    case VoiceFace::Idle:
        break;
    }
    return OrloI18n::t(placeholderKey(in.chatTargetMode), lang);
}

QStringList OrloCapsuleController::trailingButtons(const Inputs &in) {
    if (effectiveTypingMode(in)) {
        QStringList out{QStringLiteral("typingMic")};
        // A busy server comes before the content test: even with a finished draft the second
        // button is the stop, and send returns when the server is idle.
        if (in.serverBusy) {
            out << QStringLiteral("typingStop");
        } else if (!hasSendableContent(in)) {
            out << QStringLiteral("close");
        } else {
            out << QStringLiteral("send");
        }
        return out;
    }
    // This tests serverBusy rather than isWorking, so a "thinking" state alone keeps the
    // microphone. Busy also comes before speaking: with both true the stop button is shown, not
    // the silence button. A running recording skips both tests, which leaves the microphone there
    // to end it.
    if (in.serverBusy && !in.isRecording) {
        return {QStringLiteral("voiceStop")};
    }
    if (isSpeaking(in) && !in.isRecording) {
        return {QStringLiteral("silence")};
    }
    return {QStringLiteral("voiceMic")};
}

OrloCapsuleController::VoiceTap OrloCapsuleController::voiceFaceTap(const Inputs &in) {
    // Matches voiceFace: a recording hides the speaking face, so a tap then opens typing instead
    // of stopping playback.
    return isSpeaking(in) && !in.isRecording ? VoiceTap::StopPlayback : VoiceTap::OpenTyping;
}

QColor OrloCapsuleController::recordingColor(const OrloPalette &palette) {
    return palette.isDark ? kDarkRecording : palette.accentRed;
}

// The braced values are assigned by position, so they must follow the field order of ButtonStyle.
// The names are those produced by trailingButtons; a new button needs a branch here, an entry in
// buttonName and a place in that list.
OrloCapsuleController::ButtonStyle OrloCapsuleController::buttonStyle(const QString &button, bool isRecording,
                                                                      const OrloPalette &palette) {
    const QColor none = Qt::transparent;
    const QColor white = Qt::white;
    const QString mic = isRecording ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill");
    if (button == QLatin1String("typingMic")) {
        QColor idleFill = palette.isDark ? QColor::fromRgbF(1, 1, 1, 0.08) : palette.bgCard;
        return {mic,
                15,
                QFont::DemiBold,
                isRecording ? white : palette.textSecondary,
                36,
                isRecording ? recordingColor(palette) : idleFill,
                36};
    }
    if (button == QLatin1String("typingStop")) {
        return {QStringLiteral("stop.fill"), 14, QFont::Bold, white, 38, palette.accentRed, 38};
    }
    if (button == QLatin1String("close")) {
        // With no fill, the background size is 0 while the frame still takes 34.
        return {QStringLiteral("xmark"), 14, QFont::DemiBold, palette.textSecondary, 34, none, 0};
    }
    if (button == QLatin1String("send")) {
        return {QStringLiteral("arrow.up"), 15, QFont::Bold, palette.primaryCtaText(), 36,
                palette.primaryCtaBg(),     36};
    }
    if (button == QLatin1String("voiceStop")) {
        return {QStringLiteral("stop.fill"), 13.5, QFont::Bold, white, 36, palette.accentRed, 36};
    }
    if (button == QLatin1String("silence")) {
        return {QStringLiteral("speaker.slash.fill"),
                14.5,
                QFont::DemiBold,
                palette.primaryCtaText(),
                36,
                palette.primaryCtaBg(),
                36};
    }
    if (button == QLatin1String("voiceMic")) {
        // Idle, the microphone has no background; recording, it gets a fill of 36 inside the
        // unchanged frame of 38, so the layout does not shift.
        return {mic,
                16.5,
                QFont::DemiBold,
                isRecording ? white : palette.textPrimary,
                38,
                isRecording ? palette.accentRed : none,
                isRecording ? 36.0 : 0.0};
    }
    // An unknown name gets a default-made style rather than an error, so a misspelt name goes
    // unnoticed here.
    return {};
}

const QList<qreal> &OrloCapsuleController::composerWeights() {
    // Built on first use and returned by reference, so callers share one list. It has nine
    // entries, as does spokenReplyLevels.
    static const QList<qreal> weights{0.46, 0.68, 0.88, 1.0, 0.94, 1.0, 0.86, 0.66, 0.44};
    return weights;
}

const QList<qreal> &OrloCapsuleController::spokenReplyLevels() {
    static const QList<qreal> levels{0.35, 0.55, 0.8, 0.9, 0.72, 0.95, 0.78, 0.52, 0.34};
    return levels;
}

// ---- Fields ----

void OrloCapsuleController::followStore(OrloSignalWatch &watch, OrloAppStore &store) {
    // One signal covers all derived values, so a single change makes bindings on it re-evaluate
    // together. A new store value read by inputs() needs its change signal added to this list.
    const auto derived = [this] {
        emit derivedChanged();
    };
    watch.watch(&store, this, derived, &OrloAppStore::pendingAttachmentsChanged,
                &OrloAppStore::pendingVideoChanged, &OrloAppStore::pendingFileChanged,
                &OrloAppStore::activeReplyQuoteChanged, &OrloAppStore::serverBusyChanged,
                &OrloAppStore::serverStateChanged, &OrloAppStore::statusTextChanged,
                &OrloAppStore::serverSettingsChanged, &OrloAppStore::voiceStateChanged);
    watch.watch(store.prefs(), this, derived, &OrloPrefs::autoCorrectEnabledChanged);
    // voice() goes through m_store, not the store argument, so m_store must already be set when
    // this runs. The separate signal keeps level changes from re-evaluating the other derived
    // values.
    watch.watch(
        voice(), this, [this] { emit inputLevelsChanged(); }, &OrloVoiceController::inputLevelsChanged);
}

void OrloCapsuleController::storeReplaced() {
    // The levels now come from another voice controller, or from the fallback, without that
    // controller having signalled a change.
    emit inputLevelsChanged();
}

OrloVoiceController *OrloCapsuleController::voice() const {
    return m_store ? m_store->voice() : nullptr;
}

// The draft feeds both the typing form and the choice between close and send, hence the second
// signal. The equality test stops a two-way binding from echoing the same text forever.
void OrloCapsuleController::setDraftText(const QString &text) {
    if (m_draftText == text) {
        return;
    }
    m_draftText = text;
    emit draftTextChanged();
    emit derivedChanged();
}

void OrloCapsuleController::setIsTypingMode(bool value) {
    if (m_isTypingMode == value) {
        return;
    }
    m_isTypingMode = value;
    emit isTypingModeChanged();
    // The flag is just one input of effectiveTypingMode, so the buttons must be worked out again.
    emit derivedChanged();
}

void OrloCapsuleController::setComposerHeight(double value) {
    if (m_composerHeight == value) {
        return;
    }
    m_composerHeight = value;
    emit composerHeightChanged();
}

// ---- Derived ----

OrloCapsuleController::Inputs OrloCapsuleController::inputs() const {
    Inputs in;
    in.isTypingMode = m_isTypingMode;
    in.draftText = m_draftText;
    // Without a store these fields keep their defaults, and the rules still get a complete Inputs.
    // The voice controller is tested separately below.
    if (m_store) {
        in.hasImages = !m_store->pendingAttachments().isEmpty();
        in.hasVideo = m_store->pendingVideo().has_value();
        in.hasFile = m_store->pendingFile().has_value();
        in.hasQuote = m_store->activeReplyQuote().has_value();
        in.serverBusy = m_store->serverBusy();
        in.serverState = m_store->serverState();
        in.statusText = m_store->statusText();
        in.chatTargetMode = m_store->serverSettings().chatTargetMode;
    }
    if (const OrloVoiceController *v = voice()) {
        in.isRecording = v->isRecording();
        in.isPlayingTts = v->isPlayingTts();
        in.liveTranscript = v->liveTranscript();
    }
    return in;
}

QString OrloCapsuleController::placeholder() const {
    const QString mode = m_store ? m_store->serverSettings().chatTargetMode : QString();
    return OrloI18n::t(placeholderKey(mode), m_lang);
}

bool OrloCapsuleController::autoCorrect() const {
    // Correction counts as on until a store with preferences can say otherwise.
    return m_store && m_store->prefs() ? m_store->prefs()->autoCorrectEnabled() : true;
}

QList<qreal> OrloCapsuleController::inputLevels() const {
    const OrloVoiceController *v = voice();
    // Without a voice controller each band gets a flat 0.12, so the list has kBandCount entries
    // rather than none.
    return v ? v->inputLevels() : QList<qreal>(OrloVoiceController::kBandCount, 0.12);
}

QString OrloCapsuleController::buttonName(const QString &button, const QString &lang) {
    static const QHash<QString, QString> keys{
        {QStringLiteral("typingMic"), QStringLiteral("Micro")},
        {QStringLiteral("voiceMic"), QStringLiteral("Micro")},
        {QStringLiteral("typingStop"), QStringLiteral("a11y_stop")},
        {QStringLiteral("voiceStop"), QStringLiteral("a11y_stop")},
        {QStringLiteral("close"), QStringLiteral("a11y_close_keyboard")},
        {QStringLiteral("send"), QStringLiteral("Send")},
        {QStringLiteral("silence"), QStringLiteral("a11y_silence")},
    };
    const auto it = keys.constFind(button);
    // An unknown button gives an empty name and is not sent to translation.
    return it == keys.constEnd() ? QString() : OrloI18n::t(*it, lang);
}

QVariantMap OrloCapsuleController::buttonStyle(const QString &button) const {
    // Reads the recording flag at the moment of the call, so the map is a snapshot and must be
    // fetched again when recording starts or stops.
    const ButtonStyle s = buttonStyle(button, inputs().isRecording, m_palette);
    return {
        {QStringLiteral("symbol"), s.symbol},
        {QStringLiteral("fontSize"), s.fontSize},
        {QStringLiteral("fontWeight"), s.fontWeight},
        {QStringLiteral("symbolColor"), s.symbolColor},
        {QStringLiteral("frame"), s.frame},
        {QStringLiteral("background"), s.background},
        {QStringLiteral("backgroundSize"), s.backgroundSize},
    };
}

// ---- Taps ----

void OrloCapsuleController::voiceFaceTapped() {
    OrloHaptics::lightImpact();
    // Decided from fresh inputs at the tap, not from the face last drawn: if playback has just
    // ended, the tap opens typing.
    if (voiceFaceTap(inputs()) == VoiceTap::StopPlayback) {
        if (m_store) {
            m_store->stopTtsPlayback();
        }
        return;
    }
    setIsTypingMode(true);
}

void OrloCapsuleController::microphoneTapped() {
    OrloHaptics::mediumImpact();
    if (m_store) {
        m_store->startOrStopVoice(std::nullopt);
    }
}

void OrloCapsuleController::microphoneLongPressed() {
    OrloHaptics::mediumImpact();
    if (m_store) {
        // The same store call as for a tap, but with an explicit true where the tap passes no
        // value.
        m_store->startOrStopVoice(true);
    }
}

void OrloCapsuleController::stopTapped() {
    OrloHaptics::mediumImpact();
    if (m_store) {
        m_store->cancelGeneration();
    }
}

void OrloCapsuleController::silenceTapped() {
    OrloHaptics::lightImpact();
    if (m_store) {
        m_store->stopTtsPlayback();
    }
}

void OrloCapsuleController::closeTapped() {
    OrloHaptics::lightImpact();
    // Requested before the flag is cleared, so a directly connected handler still finds typing
    // mode set.
    emit keyboardDismissRequested();
    // Clears only the explicit flag; effectiveTypingMode stays true while a quote, an attachment
    // or blanks in the draft remain.
    setIsTypingMode(false);
}

// Returns true only when the store took the message. On any false the draft, height and typing
// flag stay as they were, so the user can try again.
bool OrloCapsuleController::sendCurrentDraft() {
    if (!hasSendableContent(inputs())) {
        return false;
    }
    OrloHaptics::mediumImpact();
    // May be empty when an image, video or file is sent without words.
    const QString text = m_draftText.trimmed();
    if (!m_store || !m_store->sendText(text)) {
        return false;
    }
    // Must come after the store has accepted the text, or a refusal would lose the draft. It also
    // empties the draft for the check below.
    setDraftText(QString());
    setComposerHeight(kInitialComposerHeight);
    // Read again because the send may have changed what is pending. Whatever is still attached or
    // quoted keeps the typing form open; otherwise the capsule returns to its voice form.
    const Inputs after = inputs();
    if (!after.hasImages && !after.hasVideo && !after.hasFile && !after.hasQuote) {
        setIsTypingMode(false);
    }
    return true;
}
