// Sending typed messages: the optimistic message, the text branch (video and file sends share their
// steps with spoken ones) and the one composition of the shown list.

#include "platform/OrloMemoryTrim.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloSendSteps.h"
#include "store/OrloAppStore.h"

#include <cmath>

using namespace OrloSendSteps;

namespace {

// Bounds the ids of optimistic messages: they stay between -999999999 and -1, so their sign alone
// sets them apart from positive ids.
constexpr qint64 kOptimisticModulus = 1000000000;
constexpr double kTextTimeout = 45;

// What a send works on, taken when the send starts; the staging area is free again at once.
struct OrloSendSnapshot {
    QList<PendingImageAttachment> images;
    std::optional<PendingVideoAttachment> video;
    std::optional<PendingFileAttachment> file;
    std::optional<OrloMessage> quote;
    QString text;
    QString cid;
    OrloMessage optimistic;
    // Cache ids of the staged pictures, in the same order as images.
    QStringList localImageIds;
};

// Hands the video and file steps what they need from the snapshot. The optimistic id goes along so
// that they can find the bubble that sendText() has already shown.
OrloSendSteps::Attachments attachmentsOf(const OrloSendSnapshot &snap) {
    OrloSendSteps::Attachments parts;
    parts.images = snap.images;
    parts.localImageIds = snap.localImageIds;
    parts.video = snap.video;
    parts.file = snap.file;
    parts.text = snap.text;
    parts.cid = snap.cid;
    parts.optimisticId = snap.optimistic.id;
    parts.showStages = true;
    return parts;
}

QCoro::Task<> runTextBranch(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    // No result ends the send here. An empty list means that no picture was uploaded, either
    // because none was staged or because each one failed. The code below uses the store without
    // testing it, so it relies on a missing result when the store is gone.
    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, snap.images, snap.localImageIds);
    if (!uploaded) {
        co_return;
    }
    if (!uploaded->isEmpty()) {
        // Keep the bubble's pictures, now under the PC's ids.
        auto it = self->optimisticUserMessages.find(snap.cid);
        // The bubble may have been removed during the upload, for instance by
        // deleteConversation(), so neither the list nor the message is taken for granted.
        if (it != self->optimisticUserMessages.end()) {
            for (OrloMessage &m : *it) {
                if (m.id == snap.optimistic.id) {
                    // The message keeps its id and time: the id is what removeOptimistic() looks
                    // for later, and the time keeps the bubble's stamp steady.
                    m = OrloMessage(m.id, m.ts, QStringLiteral("user"), QStringLiteral("text"), snap.text, 0,
                                    {}, {}, uploaded->first(), *uploaded, {}, m.replyToText, QString());
                    break;
                }
            }
            self->rebuildMessagesWithOptimistic(serverMessagesOf(self), snap.cid);
        }
    } else if (!snap.images.isEmpty() && snap.text.isEmpty()) {
        // With no text and no uploaded picture there is nothing left to send. If there is a text,
        // the send goes on with the text alone.
        removeOptimistic(self, snap.cid, snap.optimistic.id);
        co_await self->refreshStateOnce();
        if (!self) {
            co_return;
        }
        self->setServerBusy(false);
        self->showToast(imageUploadFailedText(self));
        co_return;
    }

    QJsonObject body;
    body.insert(QStringLiteral("text"), captionOf(*uploaded, snap.text));
    body.insert(QStringLiteral("cid"), snap.cid);
    body.insert(QStringLiteral("lang"), self->effectiveLang());
    body.insert(QStringLiteral("auto_speak"),
                self->prefs()->playOnPhone() || self->serverSettings().autoSpeak);
    body.insert(QStringLiteral("play_on_pc"), self->serverSettings().playOnPc);
    body.insert(QStringLiteral("target_mode"), self->serverSettings().chatTargetMode);
    // Both reply keys are present together or not at all.
    if (snap.quote) {
        body.insert(QStringLiteral("reply_to_id"), snap.quote->id);
        body.insert(QStringLiteral("reply_to_text"), snap.quote->text);
    }
    const std::optional<QJsonObject> answer = co_await self->requestJson(
        QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), body, true, kTextTimeout, true, {}, false);
    if (!self) {
        co_return;
    }
    // The bubble goes before the result is looked at, on success and on failure alike, so the
    // refresh that follows cannot show it beside the PC's own copy of the message.
    removeOptimistic(self, snap.cid, snap.optimistic.id);
    // Without an answer this is a null value and not a Boolean, so it counts as a failure. That is
    // also why the answer can be read without a further test in the branch below.
    const QJsonValue ok = answer ? answer->value(QLatin1String("ok")) : QJsonValue();
    if (ok.isBool() && ok.toBool()) {
        applySpokenReplyRule(self, OrloAppStore::intVal(answer->value(QLatin1String("tts_id"))));
        co_await self->refreshStateOnce();
        co_return;
    }
    self->setServerBusy(false);
    co_await self->refreshStateOnce();
    if (!self) {
        co_return;
    }
    // The message comes after the refresh, and the store is tested again first because it may have
    // gone during that wait.
    self->showToast(isVi(self) ? QStringLiteral("Không gửi được tin nhắn tới máy chủ.")
                               : QStringLiteral("Failed to send message."));
}

QCoro::Task<> runSend(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    if (!self) {
        co_return;
    }
    // The order decides when several things are staged: a video goes before a file, and the text
    // branch runs only when there is neither.
    if (snap.video) {
        co_await OrloSendSteps::sendVideo(self, attachmentsOf(snap));
    } else if (snap.file) {
        co_await OrloSendSteps::sendFile(self, attachmentsOf(snap));
    } else {
        co_await runTextBranch(self, std::move(snap));
    }
}

} // namespace

// The clock's milliseconds, negated and reduced: 1700000000.5 s is 1700000000500 ms, which gives
// -500. An exact multiple, such as 1700000000 s, would give 0 and becomes -1. The values repeat
// after about 11.6 days, so nextOptimisticId() still checks for ids in use.
qint64 OrloAppStore::optimisticIdFromClock(double nowSec) {
    const double ms = std::trunc(nowSec * 1000.0);
    const qint64 negative = -static_cast<qint64>(ms);
    const qint64 id = negative % kOptimisticModulus; // keeps the sign of the dividend
    return id == 0 ? -1 : id;
}

qint64 OrloAppStore::nextOptimisticId(double nowSec, bool spoken) {
    // Pending messages of all conversations are collected, not just those of the open one, so an
    // id is unique across the whole map.
    QSet<qint64> inUse;
    for (const QList<OrloMessage> &list : std::as_const(optimisticUserMessages)) {
        for (const OrloMessage &m : list) {
            inUse.insert(m.id);
        }
    }
    const qint64 wrapTo = spoken ? -2 : -1;
    qint64 id = spoken ? voiceOptimisticIdFromClock(nowSec) : optimisticIdFromClock(nowSec);
    // Two sends within one millisecond (or utterances of continuous listening) would share the
    // clock's id and remove each other's bubble.
    while (id == m_lastOptimisticId || inUse.contains(id)) {
        // Counts down to the next free id. After -999999999 comes -1000000000, which is out of
        // range, so counting goes on at -1 for typed messages and at -2 for spoken ones.
        id -= 1;
        if (id <= -kOptimisticModulus) {
            id = wrapTo;
        }
    }
    m_lastOptimisticId = id;
    return id;
}

void OrloAppStore::rebuildMessagesWithOptimistic(const QList<OrloMessage> &serverMsgs, const QString &cid) {
    // Without pending messages the list stays shared with the server list, so an unchanged one
    // compares in no time.
    QList<OrloMessage> shown = serverMsgs;
    // Pending messages come after the server's rows whatever their time, and only those of the
    // given conversation are added.
    const auto pending = optimisticUserMessages.constFind(cid);
    if (pending != optimisticUserMessages.cend() && !pending->isEmpty()) {
        shown.append(*pending);
    }
    if (shown != messages()) {
        setMessages(shown);
    }
}

// Replaces only the end of the shown list. With 50 server messages, 48 of them unchanged, and 47
// server rows shown, the first 47 rows stay; the last three and any pending messages are handed to
// the model. A negative m_shownServerRows gives no count to build on, so the whole list is
// compared instead.
void OrloAppStore::showServerMessages(qsizetype unchanged, const QString &cid) {
    const QList<OrloMessage> &server = m_lastServerRead.messages;
    const auto pending = optimisticUserMessages.constFind(cid);
    const bool hasPending = pending != optimisticUserMessages.cend() && !pending->isEmpty();
    if (m_shownServerRows < 0) {
        rebuildMessagesWithOptimistic(server, cid);
    } else {
        // Only the rows after the unchanged messages are looked at.
        const qsizetype keep = std::min(unchanged, m_shownServerRows);
        // A list shown whole is shared, not copied.
        QList<OrloMessage> tail = keep == 0 ? server : server.mid(keep);
        if (hasPending) {
            tail.append(*pending);
        }
        // The signal and the memory trim follow only when the model reports a change.
        if (m_messagesModel->replaceFrom(keep, tail)) {
            emit messagesChanged();
            OrloMemoryTrim::soon();
        }
    }
    // Pending rows are not counted, so the next call replaces them again along with anything new.
    m_shownServerRows = server.size();
}

QString OrloAppStore::unpairedSendToast() const {
    const bool locked = m_prefs->pairingLocked();
    return OrloI18n::t(locked ? QStringLiteral("keyring_locked_send_toast")
                              : QStringLiteral("not_paired_toast"),
                       effectiveLang());
}

// True means that the send was started, not that the message arrived; failures show up later as a
// toast. On false the staged attachments and the quote are still in place, because they are
// cleared only after both checks.
bool OrloAppStore::sendText(const QString &rawText) {
    const QString text = rawText.trimmed();
    if (text.isEmpty() && m_pendingAttachments.isEmpty() && !m_pendingVideo && !m_pendingFile) {
        return false;
    }
    if (!m_prefs->isPaired()) {
        showToast(unpairedSendToast());
        return false;
    }

    OrloSendSnapshot snap;
    snap.images = m_pendingAttachments;
    snap.video = m_pendingVideo;
    snap.file = m_pendingFile;
    snap.quote = m_activeReplyQuote;
    snap.text = text;
    // Cleared only after the snapshot has its copies. From here on the user can stage the next
    // message while this one is still being sent.
    setPendingAttachments({});
    setPendingVideo(std::nullopt);
    setPendingFile(std::nullopt);
    setActiveReplyQuote(std::nullopt);

    snap.cid = m_activeCid.isEmpty() ? QStringLiteral("default") : m_activeCid;
    const qint64 id = nextOptimisticId(nowSeconds());

    for (const PendingImageAttachment &image : std::as_const(snap.images)) {
        // The "local_" prefix marks pictures that exist only here: fetchImageIfNeeded() skips such
        // ids, so the bubble draws on the cached picture and the PC is not asked for it.
        const QString local = QStringLiteral("local_") + OrloAttachmentStaging::uuidText(image.id);
        snap.localImageIds.append(local);
        insertCachedImage(local, image.image);
    }
    QList<OrloFileAttachment> files;
    if (snap.file) {
        // This id starts with "local_" as well, so downloadFileAttachment() refuses it while the
        // file is not yet known to the PC.
        files.append(
            OrloFileAttachment{QStringLiteral("local_file_") + OrloAttachmentStaging::uuidText(snap.file->id),
                               snap.file->fileName, snap.file->fileSize, snap.file->mimeType});
    }
    // For the bubble only: "a.mp4" with the text "hello" shows as "[Video: a.mp4] hello", while
    // snap.text stays "hello" for the request.
    QString shownText = text;
    if (snap.video) {
        shownText = QStringLiteral("[Video: ") + snap.video->fileName + u']';
        if (!text.isEmpty()) {
            shownText += u' ' + text;
        }
    }
    const double ts = nowSeconds();
    std::optional<QString> replyTo;
    if (snap.quote) {
        replyTo = snap.quote->text;
    }
    snap.optimistic = OrloMessage(id, ts, QStringLiteral("user"), QStringLiteral("text"), shownText, 0, {},
                                  {}, snap.localImageIds.isEmpty() ? QString() : snap.localImageIds.first(),
                                  snap.localImageIds, files, replyTo, QString());
    // The message must be in the map before the rebuild, which takes the pending rows from there.
    optimisticUserMessages[snap.cid].append(snap.optimistic);
    rebuildMessagesWithOptimistic(serverMessagesOf(this), snap.cid);

    setServerBusy(true);
    setStatusText(effectiveLang() == QLatin1String("vi") ? QStringLiteral("Đang gửi...")
                                                         : QStringLiteral("Sending..."));
    // The task runs at once up to its first wait, so the bubble and the busy state have to be in
    // place by now. The snapshot is moved into it and must not be used afterwards.
    runSend(QPointer<OrloAppStore>(this), std::move(snap));
    return true;
}
