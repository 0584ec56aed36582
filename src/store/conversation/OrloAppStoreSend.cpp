// Sending typed messages: the optimistic message, the three branches (video, file, text) with their
// image uploads, and the one composition of the shown list.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloUploader.h"
#include "store/conversation/OrloVideoHelper.h"
#include "store/OrloAppStore.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace {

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
    QStringList localImageIds;
};

double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool isVi(const OrloAppStore *store) {
    return store->effectiveLang() == QLatin1String("vi");
}

QString translated(const OrloAppStore *store, const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), store->effectiveLang());
}

QList<OrloMessage> serverMessagesOf(const OrloAppStore *store) {
    QList<OrloMessage> out;
    for (const OrloMessage &m : store->messages()) {
        if (m.id > 0) {
            out.append(m);
        }
    }
    return out;
}

void removeOptimistic(OrloAppStore *store, const QString &cid, qint64 id) {
    auto it = store->optimisticUserMessages.find(cid);
    if (it != store->optimisticUserMessages.end()) {
        it->removeIf([id](const OrloMessage &m) { return m.id == id; });
    }
}

QString localPathOf(const QUrl &url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void deleteQuietly(const QUrl &url) {
    const QString path = localPathOf(url);
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}

// A reply id recorded once; queued only when the phone plays replies and the PC speaks them.
void applySpokenReplyRule(OrloAppStore *store, qint64 ttsId) {
    if (ttsId <= 0 || store->playedTtsIds.contains(ttsId)) {
        return;
    }
    store->playedTtsIds.insert(ttsId);
    if (store->prefs()->playOnPhone() && store->serverSettings().autoSpeak) {
        store->enqueueTtsPlayback(ttsId);
    }
}

// Uploads the staged images one after another; the PC's ids of those that went through. The local
// ids leave the image cache afterwards. Nothing when the store went away.
QCoro::Task<std::optional<QStringList>>
uploadStagedImages(QPointer<OrloAppStore> self, QList<PendingImageAttachment> images, QStringList localIds) {
    QStringList uploaded;
    for (const PendingImageAttachment &image : images) {
        const QByteArray bytes = image.pngData;
        const QImage picture = image.image;
        const std::optional<QString> id = co_await self->uploadImageBytes(bytes);
        if (!self) {
            co_return std::nullopt;
        }
        if (id) {
            uploaded.append(*id);
            self->insertCachedImage(*id, picture);
        }
    }
    QHash<QString, QImage> cache = self->imageCache();
    for (const QString &local : localIds) {
        cache.remove(local);
    }
    self->setImageCache(cache);
    co_return uploaded;
}

QString captionOf(const QStringList &uploaded, const QString &text) {
    if (uploaded.isEmpty()) {
        return text;
    }
    QStringList markers;
    for (const QString &id : uploaded) {
        markers.append(QStringLiteral("[Image uploaded: ") + id + u']');
    }
    QString caption = markers.join(u' ');
    if (!text.isEmpty()) {
        caption += u' ' + text;
    }
    return caption;
}

// Ends a failed upload: busy off, state refreshed, and the upload's own text or the generic one
// unless the user cancelled it.
QCoro::Task<> endFailedUpload(QPointer<OrloAppStore> self, OrloUploadTicketPtr ticket,
                              OrloUploadResult result, const char *genericKey) {
    self->setServerBusy(false);
    co_await self->refreshStateOnce();
    if (!self || ticket->cancelled) {
        co_return;
    }
    self->showToast(result.errorMessage.value_or(translated(self, genericKey)));
}

// Uploads the staged file with a caption; its staged copy is deleted whatever happens.
QCoro::Task<std::optional<OrloUploadResult>> sendStagedFile(QPointer<OrloAppStore> self,
                                                            OrloUploadTicketPtr ticket,
                                                            PendingFileAttachment file, QString caption,
                                                            QString cid) {
    self->setStatusText(translated(self, "file_uploading_status"));
    ticket->bound = true;
    const OrloUploadResult result = co_await OrloUploader::uploadGeneralFile(
        self->makeUploadIo(ticket), ticket, localPathOf(file.localUrl), file.fileName, file.mimeType,
        file.fileSize, caption, self->serverSettings().chatTargetMode, cid);
    deleteQuietly(file.localUrl);
    if (!self) {
        co_return std::nullopt;
    }
    self->setFileUploadProgress(std::nullopt);
    co_return result;
}

QCoro::Task<> runVideoBranch(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    const PendingVideoAttachment video = *snap.video;
    const OrloUploadTicketPtr ticket = self->beginUpload(OrloUploadKind::Video);
    self->setIsCompressingVideo(true);
    self->setStatusText(translated(self, "video_compressing_status"));

    const std::optional<QUrl> compressed =
        co_await OrloVideoHelper::compressVideoForUpload(video.sourceUrl, true, ticket->compressionCancel);
    const QUrl toUpload = compressed.value_or(video.sourceUrl);
    const bool ownCopy = toUpload != video.sourceUrl;
    if (!self) {
        if (ownCopy) {
            deleteQuietly(toUpload);
        }
        if (snap.file) {
            deleteQuietly(snap.file->localUrl);
        }
        co_return;
    }
    self->setIsCompressingVideo(false);

    if (ticket->cancelled) {
        removeOptimistic(self, snap.cid, snap.optimistic.id);
        if (ownCopy) {
            deleteQuietly(toUpload);
        }
        if (snap.file) {
            deleteQuietly(snap.file->localUrl);
        }
        co_await self->refreshStateOnce();
        co_return;
    }

    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, snap.images, snap.localImageIds);
    if (!uploaded) {
        co_return;
    }
    const QString caption = captionOf(*uploaded, snap.text);
    self->setStatusText(translated(self, "video_uploading_status"));
    ticket->bound = true;
    const OrloUploadResult result = co_await OrloUploader::uploadVideoFile(
        self->makeUploadIo(ticket), ticket, localPathOf(toUpload), video.thumbnail, caption,
        self->serverSettings().chatTargetMode, snap.cid);
    if (ownCopy) {
        deleteQuietly(toUpload);
    }
    if (!self) {
        if (snap.file) {
            deleteQuietly(snap.file->localUrl);
        }
        co_return;
    }
    self->setVideoUploadProgress(std::nullopt);
    removeOptimistic(self, snap.cid, snap.optimistic.id);

    if (!result.ok) {
        if (snap.file) {
            deleteQuietly(snap.file->localUrl);
        }
        co_await endFailedUpload(self, ticket, result, "video_upload_failed_toast");
        co_return;
    }
    applySpokenReplyRule(self, result.ttsId);

    // The optimistic bubble showed the file too: send it after the video instead of dropping it.
    if (snap.file) {
        const OrloUploadTicketPtr fileTicket = self->beginUpload(OrloUploadKind::File);
        const std::optional<OrloUploadResult> fileResult =
            co_await sendStagedFile(self, fileTicket, *snap.file, QString(), snap.cid);
        if (!fileResult) {
            co_return;
        }
        if (!fileResult->ok) {
            co_await endFailedUpload(self, fileTicket, *fileResult, "file_upload_failed_toast");
            co_return;
        }
        applySpokenReplyRule(self, fileResult->ttsId);
    }
    co_await self->refreshStateOnce();
}

QCoro::Task<> runFileBranch(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    const PendingFileAttachment file = *snap.file;
    const OrloUploadTicketPtr ticket = self->beginUpload(OrloUploadKind::File);
    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, snap.images, snap.localImageIds);
    if (!uploaded) {
        deleteQuietly(file.localUrl);
        co_return;
    }
    const QString caption = captionOf(*uploaded, snap.text);
    const std::optional<OrloUploadResult> result =
        co_await sendStagedFile(self, ticket, file, caption, snap.cid);
    if (!result) {
        co_return;
    }
    removeOptimistic(self, snap.cid, snap.optimistic.id);
    if (!result->ok) {
        co_await endFailedUpload(self, ticket, *result, "file_upload_failed_toast");
        co_return;
    }
    applySpokenReplyRule(self, result->ttsId);
    co_await self->refreshStateOnce();
}

QCoro::Task<> runTextBranch(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, snap.images, snap.localImageIds);
    if (!uploaded) {
        co_return;
    }
    if (!uploaded->isEmpty()) {
        // Keep the bubble's pictures, now under the PC's ids.
        auto it = self->optimisticUserMessages.find(snap.cid);
        if (it != self->optimisticUserMessages.end()) {
            for (OrloMessage &m : *it) {
                if (m.id == snap.optimistic.id) {
                    m = OrloMessage(m.id, m.ts, QStringLiteral("user"), QStringLiteral("text"), snap.text, 0,
                                    {}, {}, uploaded->first(), *uploaded, {}, m.replyToText, QString());
                    break;
                }
            }
            self->rebuildMessagesWithOptimistic(serverMessagesOf(self), snap.cid);
        }
    } else if (!snap.images.isEmpty() && snap.text.isEmpty()) {
        removeOptimistic(self, snap.cid, snap.optimistic.id);
        co_await self->refreshStateOnce();
        if (!self) {
            co_return;
        }
        self->setServerBusy(false);
        self->showToast(isVi(self) ? QStringLiteral("Không tải được ảnh lên máy chủ.")
                                   : QStringLiteral("Failed to upload image."));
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
    if (snap.quote) {
        body.insert(QStringLiteral("reply_to_id"), snap.quote->id);
        body.insert(QStringLiteral("reply_to_text"), snap.quote->text);
    }
    const std::optional<QJsonObject> answer = co_await self->requestJson(
        QStringLiteral("POST"), QStringLiteral("/api/orlo/text"), body, true, kTextTimeout, true, {}, false);
    if (!self) {
        co_return;
    }
    removeOptimistic(self, snap.cid, snap.optimistic.id);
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
    self->showToast(isVi(self) ? QStringLiteral("Không gửi được tin nhắn tới máy chủ.")
                               : QStringLiteral("Failed to send message."));
}

QCoro::Task<> runSend(QPointer<OrloAppStore> self, OrloSendSnapshot snap) {
    if (!self) {
        co_return;
    }
    if (snap.video) {
        co_await runVideoBranch(self, std::move(snap));
    } else if (snap.file) {
        co_await runFileBranch(self, std::move(snap));
    } else {
        co_await runTextBranch(self, std::move(snap));
    }
}

} // namespace

qint64 OrloAppStore::optimisticIdFromClock(double nowSec) {
    const double ms = std::trunc(nowSec * 1000.0);
    const qint64 negative = -static_cast<qint64>(ms);
    const qint64 id = negative % kOptimisticModulus; // keeps the sign of the dividend
    return id == 0 ? -1 : id;
}

qint64 OrloAppStore::nextOptimisticId(double nowSec) {
    QSet<qint64> inUse;
    for (const QList<OrloMessage> &list : std::as_const(optimisticUserMessages)) {
        for (const OrloMessage &m : list) {
            inUse.insert(m.id);
        }
    }
    qint64 id = optimisticIdFromClock(nowSec);
    // Two sends within one millisecond would share the clock's id and remove each other's bubble.
    while (id == m_lastOptimisticId || inUse.contains(id)) {
        id -= 1;
        if (id <= -kOptimisticModulus) {
            id = -1;
        }
    }
    m_lastOptimisticId = id;
    return id;
}

void OrloAppStore::rebuildMessagesWithOptimistic(const QList<OrloMessage> &serverMsgs, const QString &cid) {
    QList<OrloMessage> shown = serverMsgs;
    shown.append(optimisticUserMessages.value(cid));
    if (shown != m_messages) {
        setMessages(shown);
    }
}

void OrloAppStore::sendText(const QString &rawText) {
    const QString text = rawText.trimmed();
    if (text.isEmpty() && m_pendingAttachments.isEmpty() && !m_pendingVideo && !m_pendingFile) {
        return;
    }
    if (!m_prefs->isPaired()) {
        showToast(OrloI18n::t(QStringLiteral("not_paired_toast"), effectiveLang()));
        return;
    }

    OrloSendSnapshot snap;
    snap.images = m_pendingAttachments;
    snap.video = m_pendingVideo;
    snap.file = m_pendingFile;
    snap.quote = m_activeReplyQuote;
    snap.text = text;
    setPendingAttachments({});
    setPendingVideo(std::nullopt);
    setPendingFile(std::nullopt);
    setActiveReplyQuote(std::nullopt);

    snap.cid = m_activeCid.isEmpty() ? QStringLiteral("default") : m_activeCid;
    const qint64 id = nextOptimisticId(nowSeconds());

    for (const PendingImageAttachment &image : std::as_const(snap.images)) {
        const QString local = QStringLiteral("local_") + OrloAttachmentStaging::uuidText(image.id);
        snap.localImageIds.append(local);
        insertCachedImage(local, image.image);
    }
    QList<OrloFileAttachment> files;
    if (snap.file) {
        files.append(
            OrloFileAttachment{QStringLiteral("local_file_") + OrloAttachmentStaging::uuidText(snap.file->id),
                               snap.file->fileName, snap.file->fileSize, snap.file->mimeType});
    }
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
    optimisticUserMessages[snap.cid].append(snap.optimistic);
    rebuildMessagesWithOptimistic(serverMessagesOf(this), snap.cid);

    setServerBusy(true);
    setStatusText(effectiveLang() == QLatin1String("vi") ? QStringLiteral("Đang gửi...")
                                                         : QStringLiteral("Sending..."));
    runSend(QPointer<OrloAppStore>(this), std::move(snap));
}
