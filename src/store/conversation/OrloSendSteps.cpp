// The steps shared by typed and spoken sends. Every coroutine here checks the store after each wait.

#include "store/conversation/OrloSendSteps.h"

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloUploader.h"
#include "store/conversation/OrloVideoHelper.h"
#include "store/OrloAppStore.h"

#include <QDateTime>
#include <QFile>

namespace OrloSendSteps {

namespace {

// Marks an upload's send as running for as long as the coroutine holding it lives, so that a quit
// meanwhile knows to abort it and what to tell at the next start.
class RunningSend {
public:
    RunningSend(OrloUploadTicketPtr ticket, const QString &name) : m_ticket(std::move(ticket)) {
        m_ticket->running = true;
        m_ticket->name = name;
    }
    ~RunningSend() { end(); }
    void end() { m_ticket->running = false; }
    RunningSend(const RunningSend &) = delete;
    RunningSend &operator=(const RunningSend &) = delete;

private:
    OrloUploadTicketPtr m_ticket;
};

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

// Uploads the staged file with a caption; its staged copy is deleted whatever happens. Nothing when
// the store went away.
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

// The temporary copies a video send made or was handed: the compressed video when it is not the
// picked one, and the staged file.
void dropCopies(const QUrl &compressed, bool ownCopy, const std::optional<PendingFileAttachment> &file) {
    if (ownCopy) {
        deleteQuietly(compressed);
    }
    if (file) {
        deleteQuietly(file->localUrl);
    }
}

} // namespace

double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool isVi(const OrloAppStore *store) {
    return store->effectiveLang() == QLatin1String("vi");
}

QString imageUploadFailedText(const OrloAppStore *store) {
    return isVi(store) ? QStringLiteral("Không tải được ảnh lên máy chủ.")
                       : QStringLiteral("Failed to upload image.");
}

QString translated(const OrloAppStore *store, const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), store->effectiveLang());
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

void applySpokenReplyRule(OrloAppStore *store, qint64 ttsId) {
    if (ttsId <= 0 || store->playedTtsIds.contains(ttsId)) {
        return;
    }
    store->playedTtsIds.insert(ttsId);
    if (store->prefs()->playOnPhone() && store->serverSettings().autoSpeak) {
        store->enqueueTtsPlayback(ttsId);
    }
}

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
    // The message still goes, but the user must learn that some of its pictures did not.
    if (uploaded.size() < images.size()) {
        self->showToast(imageUploadFailedText(self));
    }
    if (!localIds.isEmpty()) {
        QHash<QString, QImage> cache = self->imageCache();
        for (const QString &local : localIds) {
            cache.remove(local);
        }
        self->setImageCache(cache);
    }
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

QCoro::Task<> sendVideo(QPointer<OrloAppStore> self, Attachments parts) {
    const PendingVideoAttachment video = *parts.video;
    const OrloUploadTicketPtr ticket = self->beginUpload(OrloUploadKind::Video);
    RunningSend running(ticket, video.fileName);
    if (parts.file) {
        ticket->copies.append(localPathOf(parts.file->localUrl));
    }
    self->setIsCompressingVideo(true);
    if (parts.showStages) {
        self->setStatusText(translated(self, "video_compressing_status"));
    }

    // The ticket's flag stops the encode itself when the user cancels while it runs.
    const std::optional<QUrl> compressed =
        co_await OrloVideoHelper::compressVideoForUpload(video.sourceUrl, true, ticket->compressionCancel);
    const QUrl toUpload = compressed.value_or(video.sourceUrl);
    const bool ownCopy = toUpload != video.sourceUrl;
    if (ownCopy) {
        ticket->copies.append(localPathOf(toUpload));
    }
    if (!self) {
        dropCopies(toUpload, ownCopy, parts.file);
        co_return;
    }
    self->setIsCompressingVideo(false);

    if (ticket->cancelled) {
        removeOptimistic(self, parts.cid, parts.optimisticId);
        dropCopies(toUpload, ownCopy, parts.file);
        co_await self->refreshStateOnce();
        co_return;
    }

    // Images staged beside the video go up first and are marked in its caption.
    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, parts.images, parts.localImageIds);
    if (!uploaded) {
        dropCopies(toUpload, ownCopy, parts.file);
        co_return;
    }
    const QString caption = captionOf(*uploaded, parts.text);
    if (parts.showStages) {
        self->setStatusText(translated(self, "video_uploading_status"));
    }
    ticket->bound = true;
    const OrloUploadResult result = co_await OrloUploader::uploadVideoFile(
        self->makeUploadIo(ticket), ticket, localPathOf(toUpload), video.thumbnail, caption,
        self->serverSettings().chatTargetMode, parts.cid);
    running.end(); // the video's message went or failed; a file that follows is an upload of its own
    if (ownCopy) {
        deleteQuietly(toUpload);
    }
    if (!self) {
        if (parts.file) {
            deleteQuietly(parts.file->localUrl);
        }
        co_return;
    }
    self->setVideoUploadProgress(std::nullopt);
    removeOptimistic(self, parts.cid, parts.optimisticId);

    if (!result.ok) {
        if (parts.file) {
            deleteQuietly(parts.file->localUrl);
        }
        // Not sent at all: the video waits in the composer for another try, unless another took its place.
        if (ticket->heldBack && !self->hasPendingVideo()) {
            self->setPendingVideo(video);
        }
        co_await endFailedUpload(self, ticket, result, "video_upload_failed_toast");
        co_return;
    }
    applySpokenReplyRule(self, result.ttsId);

    // The bubble showed the file too: it follows the video instead of being dropped.
    if (parts.file) {
        const OrloUploadTicketPtr fileTicket = self->beginUpload(OrloUploadKind::File);
        RunningSend fileRunning(fileTicket, parts.file->fileName);
        fileTicket->copies.append(localPathOf(parts.file->localUrl));
        const std::optional<OrloUploadResult> fileResult =
            co_await sendStagedFile(self, fileTicket, *parts.file, QString(), parts.cid);
        fileRunning.end();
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

QCoro::Task<> sendFile(QPointer<OrloAppStore> self, Attachments parts) {
    const PendingFileAttachment file = *parts.file;
    const OrloUploadTicketPtr ticket = self->beginUpload(OrloUploadKind::File);
    RunningSend running(ticket, file.fileName);
    ticket->copies.append(localPathOf(file.localUrl));
    const std::optional<QStringList> uploaded =
        co_await uploadStagedImages(self, parts.images, parts.localImageIds);
    if (!uploaded) {
        deleteQuietly(file.localUrl);
        co_return;
    }
    const std::optional<OrloUploadResult> result =
        co_await sendStagedFile(self, ticket, file, captionOf(*uploaded, parts.text), parts.cid);
    running.end(); // went or failed: nothing of it runs any more
    if (!result) {
        co_return;
    }
    removeOptimistic(self, parts.cid, parts.optimisticId);
    if (!result->ok) {
        co_await endFailedUpload(self, ticket, *result, "file_upload_failed_toast");
        co_return;
    }
    applySpokenReplyRule(self, result->ttsId);
    co_await self->refreshStateOnce();
}

} // namespace OrloSendSteps
