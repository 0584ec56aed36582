// Voice input from the store's side: sending a finished utterance with what is staged, the voice
// toggle, the stop button and waking the PC.

#include "platform/OrloHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloSendSteps.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QMetaObject>

#include <cmath>

using namespace OrloSendSteps;

namespace {

// Bounds the ids made from the clock to nine digits; they repeat after 1,000,000,000 ms, about
// 11.6 days.
constexpr qint64 kOptimisticModulus = 1000000000;
constexpr double kVoiceTimeout = 45;
constexpr double kCancelTimeout = 8;
constexpr double kWakeTimeout = 10;

// What one voice send works on, taken when it starts: overlapping utterances each have their own.
struct VoiceSendSnapshot {
    QList<PendingImageAttachment> images;
    std::optional<PendingVideoAttachment> video;
    std::optional<PendingFileAttachment> file;
    QString transcript;
    QString cid;
    qint64 optimisticId = 0;
};

// Hands the same cid and optimistic id to the video and file senders, so they can find the bubble
// that sendVoiceTranscript added.
OrloSendSteps::Attachments attachmentsOf(const VoiceSendSnapshot &snap) {
    OrloSendSteps::Attachments parts;
    parts.images = snap.images;
    parts.video = snap.video;
    parts.file = snap.file;
    parts.text = snap.transcript;
    parts.cid = snap.cid;
    parts.optimisticId = snap.optimisticId;
    return parts; // the status line keeps saying the voice is being processed
}

// Images go up first, because the transcript posted afterwards is built from their upload results.
// If the upload gives no list, the send ends before the voice request is made.
QCoro::Task<> runVoiceTextBranch(QPointer<OrloAppStore> self, VoiceSendSnapshot snap) {
    const std::optional<QStringList> uploaded = co_await uploadStagedImages(self, snap.images, {});
    if (!uploaded)
        co_return;

    QJsonObject body;
    body.insert(QStringLiteral("transcript"), captionOf(*uploaded, snap.transcript));
    body.insert(QStringLiteral("cid"), snap.cid);
    body.insert(QStringLiteral("lang"), self->effectiveLang());
    // Either the phone's own preference or the server setting is enough to ask for a spoken reply.
    body.insert(QStringLiteral("auto_speak"),
                self->prefs()->playOnPhone() || self->serverSettings().autoSpeak);
    body.insert(QStringLiteral("play_on_pc"), self->serverSettings().playOnPc);
    body.insert(QStringLiteral("target_mode"), self->serverSettings().chatTargetMode);
    const std::optional<QJsonObject> answer =
        co_await self->requestJson(QStringLiteral("POST"), QStringLiteral("/api/orlo/voice"), body, true,
                                   kVoiceTimeout, true, {}, false);
    // The store can be destroyed while the request is pending; the QPointer is then null and
    // nothing below may touch it.
    if (!self)
        co_return;
    // Withdrawn whether the request succeeded or not, and before either refresh. The cid and id
    // come from the snapshot, so switching conversation meanwhile does not change which bubble
    // goes.
    removeOptimistic(self, snap.cid, snap.optimisticId);
    // Only a JSON boolean true counts as success. A missing answer, a missing "ok", 1 or "true"
    // all take the failure path.
    const QJsonValue ok = answer ? answer->value(QLatin1String("ok")) : QJsonValue();
    if (ok.isBool() && ok.toBool()) {
        applySpokenReplyRule(self, OrloAppStore::intVal(answer->value(QLatin1String("tts_id"))));
        co_await self->refreshStateOnce();
        co_return;
    }
    // On failure the busy state set by sendVoiceTranscript is cleared here before the refresh. The
    // toast comes after another suspension, hence the second check of self.
    self->setServerBusy(false);
    co_await self->refreshStateOnce();
    if (!self)
        co_return;
    self->showToast(isVi(self) ? QStringLiteral("Không gửi được giọng nói tới máy chủ.")
                               : QStringLiteral("Failed to send voice command."));
}

// Parameters are taken by value because the caller returns at the first suspension, while the
// coroutine frame keeps its own copies.
QCoro::Task<> runVoiceSend(QPointer<OrloAppStore> self, VoiceSendSnapshot snap) {
    if (!self)
        co_return;
    // One route per utterance: a staged video wins over a file, and either wins over the plain
    // voice request. The transcript travels along as the text of the attachment.
    if (snap.video)
        co_await OrloSendSteps::sendVideo(self, attachmentsOf(snap));
    else if (snap.file)
        co_await OrloSendSteps::sendFile(self, attachmentsOf(snap));
    else
        co_await runVoiceTextBranch(self, std::move(snap));
}

// The answer is not examined: state is refreshed after a failed cancel too, so the display follows
// what the server reports.
QCoro::Task<> runCancel(QPointer<OrloAppStore> self, QString cid) {
    QJsonObject body;
    body.insert(QStringLiteral("cid"), cid);
    body.insert(QStringLiteral("scope"), QStringLiteral("all"));
    co_await self->requestJson(QStringLiteral("POST"), QStringLiteral("/api/orlo/cancel"), body, true,
                               kCancelTimeout, true, {}, false);
    if (!self)
        co_return;
    co_await self->refreshStateOnce();
}

QCoro::Task<> runWake(QPointer<OrloAppStore> self) {
    QJsonObject body;
    body.insert(QStringLiteral("action"), QStringLiteral("wake"));
    body.insert(QStringLiteral("play_on_pc"), self->serverSettings().playOnPc);
    const std::optional<QJsonObject> answer = co_await self->requestJson(
        QStringLiteral("POST"), QStringLiteral("/api/orlo/wake"), body, true, kWakeTimeout, true, {}, false);
    if (!self)
        co_return;
    // Only the absence of an answer is reported as failure; the content of one that arrives is not
    // looked at.
    if (!answer) {
        self->showToast(isVi(self) ? QStringLiteral("Không đánh thức được máy tính.")
                                   : QStringLiteral("Could not wake desktop."));
        co_return;
    }
    co_await self->refreshStateOnce();
}

} // namespace

// Turns clock milliseconds into a negative id between -999999999 and -1 for times from zero on.
// For example 1700001234.5 s gives -1700001234500, whose remainder is -1234500. An exact multiple
// of the modulus would give 0, so -2 is returned instead.
qint64 OrloAppStore::voiceOptimisticIdFromClock(double nowSec) {
    const qint64 negative = -static_cast<qint64>(std::trunc(nowSec * 1000.0));
    const qint64 id = negative % kOptimisticModulus; // keeps the sign of the dividend
    return id == 0 ? -2 : id;
}

// An empty transcript is still sent when something is staged. The pairing check comes before
// anything is cleared, so an unpaired user keeps the staged attachments and the quote.
void OrloAppStore::sendVoiceTranscript(const QString &rawTranscript) {
    const QString transcript = rawTranscript.trimmed();
    if (transcript.isEmpty() && m_pendingAttachments.isEmpty() && !m_pendingVideo && !m_pendingFile)
        return;
    if (!m_prefs->isPaired()) {
        showToast(unpairedSendToast());
        return;
    }

    // Copy first, then clear: the setters empty the members, and the next utterance must not send
    // the same attachments again.
    VoiceSendSnapshot snap;
    snap.images = m_pendingAttachments;
    snap.video = m_pendingVideo;
    snap.file = m_pendingFile;
    snap.transcript = transcript;
    setPendingAttachments({});
    setPendingVideo(std::nullopt);
    setPendingFile(std::nullopt);
    const std::optional<OrloMessage> quote = m_activeReplyQuote;
    setActiveReplyQuote(std::nullopt);

    // Fixed now, so that a later change of the active conversation does not redirect this
    // utterance.
    snap.cid = m_activeCid.isEmpty() ? QStringLiteral("default") : m_activeCid;

    // Utterances of continuous listening can follow each other within one millisecond; each keeps an
    // id of its own so that one answer does not withdraw another's bubble.
    const qint64 id = nextOptimisticId(nowSeconds(), true);
    snap.optimisticId = id;

    QList<OrloFileAttachment> files;
    if (snap.file) {
        files.append(
            OrloFileAttachment{QStringLiteral("local_file_") + OrloAttachmentStaging::uuidText(snap.file->id),
                               snap.file->fileName, snap.file->fileSize, snap.file->mimeType});
    }
    std::optional<QString> replyTo;
    if (quote)
        replyTo = quote->text;
    const OrloMessage optimistic(id, nowSeconds(), QStringLiteral("user"), QStringLiteral("voice"),
                                 transcript, 0, {}, {}, QString(), {}, files, replyTo, QString());
    // The message must be in the list before the rebuild, which merges the list into what is
    // shown.
    optimisticUserMessages[snap.cid].append(optimistic);
    rebuildMessagesWithOptimistic(serverMessagesOf(this), snap.cid);

    // Busy and status are set before the coroutine starts, since it runs at once up to its first
    // suspension and an early failure inside it could otherwise be overwritten.
    setServerBusy(true);
    setStatusText(effectiveLang() == QLatin1String("vi") ? QStringLiteral("Đang xử lý giọng nói...")
                                                         : QStringLiteral("Processing voice..."));
    runVoiceSend(QPointer<OrloAppStore>(this), std::move(snap));
}

// A toggle: while recording, it only stops, and the argument is ignored. Otherwise speech output
// is silenced before the microphone starts.
void OrloAppStore::startOrStopVoice(std::optional<bool> continuous) {
    if (!m_voice)
        return;
    if (m_voice->isRecording()) {
        OrloHaptics::lightImpact();
        m_voice->stopRecording(true);
        return;
    }
    if (m_voice->isPlayingTts()) {
        m_voice->stopPlaybackInternal(true);
    }
    // A reply still being fetched would otherwise start playing into the dictation and end it.
    invalidatePendingPlayback();
    // An explicit false wins over a preference of true; the preference counts only when no value
    // was passed.
    const bool listenOn = continuous.value_or(m_prefs->continuousVoice());
    QPointer<OrloAppStore> self(this);
    m_voice->startRecording(effectiveLang(), listenOn, [self](const QString &transcript) {
        if (!self)
            return;
        // Queued, so sendVoiceTranscript runs from the store's event loop after the controller's
        // callback has returned, not in the middle of it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, transcript] {
                if (self)
                    self->sendVoiceTranscript(transcript);
            },
            Qt::QueuedConnection);
    });
}

// An undefined or null value from QML means "use the preference"; a plain false remains an
// explicit choice.
void OrloAppStore::startOrStopVoiceForQml(const QVariant &continuous) {
    if (continuous.isValid() && !continuous.isNull())
        startOrStopVoice(continuous.toBool());
    else
        startOrStopVoice(std::nullopt);
}

// Recording and playback stop locally before the request goes out, so the button takes effect
// without waiting for the network. The cid falls back to "default" just as in sendVoiceTranscript,
// so both name the same conversation.
void OrloAppStore::cancelGeneration() {
    OrloHaptics::lightImpact();
    if (m_voice && m_voice->isRecording())
        m_voice->stopRecording(false);
    stopTtsPlayback();
    const QString cid = m_activeCid.isEmpty() ? QStringLiteral("default") : m_activeCid;
    runCancel(QPointer<OrloAppStore>(this), cid);
}

// The haptic tap comes even when unpaired; the request does not.
void OrloAppStore::wakeDesktop() {
    OrloHaptics::lightImpact();
    if (!m_prefs->isPaired()) {
        showToast(isVi(this) ? QStringLiteral("Chưa ghép đôi với Server Ovalin.")
                             : QStringLiteral("Not paired with Ovalin Server yet."));
        return;
    }
    runWake(QPointer<OrloAppStore>(this));
}
