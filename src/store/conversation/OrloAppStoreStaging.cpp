// Staging images, one video and one file in the composer, and cancelling a running upload.

#include "platform/OrloPrivateTempDir.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloUploader.h"
#include "store/conversation/OrloVideoHelper.h"
#include "store/OrloAppStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <utility>

namespace {

// In seconds. It bounds a single abort request; stopUploadsForQuit has its own bound for waiting
// on all of them.
constexpr double kAbortTimeout = 10;

QString localPath(const QUrl &url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// Marks an upload cancelled and takes its PC upload id.
QString takeCancelled(const OrloUploadTicketPtr &ticket) {
    ticket->cancelled = true;
    ticket->compressionCancel->store(true);
    // The exchange empties the ticket's id while returning it, so a second cancel of the same
    // ticket gets an empty string and no second abort is sent.
    return std::exchange(ticket->uploadId, QString());
}

// Marks the current upload of a kind cancelled and takes its PC upload id.
QString takeCancelledUpload(OrloAppStore *store, OrloUploadKind kind) {
    QString id;
    if (OrloUploadTicketPtr ticket = store->currentUpload(kind)) {
        id = takeCancelled(ticket);
    }
    // A reference, so the reset below clears the store's own member.
    std::optional<QString> &plainId =
        kind == OrloUploadKind::Video ? store->activeVideoUploadId : store->activeFileUploadId;
    // The ticket's id wins; the plain id only fills in when there is no ticket or the ticket has
    // no id yet.
    if (id.isEmpty() && plainId) {
        id = *plainId;
    }
    // Cleared even when the ticket supplied the id, so a later cancel cannot abort an upload that
    // is already over.
    plainId.reset();
    return id;
}

} // namespace

void OrloAppStore::addPendingImage(const QImage &image) {
    if (m_pendingAttachments.size() >= OrloAttachmentStaging::kMaxStagedImages) {
        showToast(OrloI18n::t(QStringLiteral("max_10_images_toast"), effectiveLang()));
        return;
    }
    // The bytes are encoded from the reduced image, so the picture kept in the attachment and the
    // bytes kept beside it match in size.
    const QImage reduced = OrloAttachmentStaging::downscaleImageIfNeeded(image);
    const std::optional<QByteArray> bytes = OrloAttachmentStaging::encodeStagedImage(reduced);
    // An image that cannot be encoded leaves the staged list as it was, without a toast.
    if (!bytes) {
        return;
    }
    QList<PendingImageAttachment> next = m_pendingAttachments;
    next.append(PendingImageAttachment{QUuid::createUuid(), reduced, *bytes});
    setPendingAttachments(next);
}

void OrloAppStore::addPendingImageFromFile(const QUrl &url) {
    QImageReader reader(localPath(url));
    // Must be set before read(). It applies the orientation stored in the file; without it many
    // portrait phone photos would be staged lying on their side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        return;
    }
    addPendingImage(image);
}

// An id that is not staged removes nothing, but the setter still runs with the unchanged list.
void OrloAppStore::removePendingImage(const QUuid &id) {
    QList<PendingImageAttachment> next = m_pendingAttachments;
    next.removeIf([&id](const PendingImageAttachment &a) { return a.id == id; });
    setPendingAttachments(next);
}

void OrloAppStore::removePendingImage(const QString &id) {
    const QUuid uuid = QUuid::fromString(id);
    // Text that is not a UUID parses to the null UUID and is ignored.
    if (!uuid.isNull()) {
        removePendingImage(uuid);
    }
}

// The video is not copied: the attachment keeps the source URL, so the original has to stay
// readable for as long as the attachment is used. Replacing a staged video therefore has no file
// to delete, unlike stagePendingFile.
void OrloAppStore::stagePendingVideo(const QUrl &url) {
    const qint64 size = OrloVideoHelper::fileSizeBytes(url);
    const QImage thumbnail = OrloVideoHelper::generateThumbnail(url);
    QString name = url.fileName();
    // QUrl::fileName is empty when the path ends in a slash, for example.
    if (name.isEmpty()) {
        name = QStringLiteral("video.mp4");
    }
    PendingVideoAttachment video;
    video.id = QUuid::createUuid();
    video.sourceUrl = url;
    if (!thumbnail.isNull()) {
        video.thumbnail = thumbnail;
    }
    video.originalBytes = size;
    video.fileName = name;
    setPendingVideo(video);
}

void OrloAppStore::clearPendingVideo() {
    setPendingVideo(std::nullopt);
}

// Stages a private copy, which the store then owns and deletes when it is replaced or cleared. The
// size is tried up to three times: from the path, from the URL, and from the finished copy,
// because QFileInfo reports 0 for a path it cannot find.
void OrloAppStore::stagePendingFile(const QUrl &url) {
    const QString source = localPath(url);
    qint64 size = QFileInfo(source).size();
    if (size < 1) {
        size = OrloVideoHelper::fileSizeBytes(url);
    }
    QString name = url.fileName();
    if (name.isEmpty()) {
        name = QStringLiteral("file.bin");
    }
    const QString mime = OrloAttachmentStaging::mimeTypeForFileName(name);
    const QUuid copyId = QUuid::createUuid();
    const QString dest = OrloPrivateTempDir::filePath(OrloAttachmentStaging::stagedFileName(copyId, name));
    // Failing here leaves an earlier staged file untouched, since that one is removed only after
    // the new copy exists.
    if (dest.isEmpty() || !OrloAttachmentStaging::copyPrivately(source, dest)) {
        showToast(OrloI18n::t(QStringLiteral("file_upload_failed_toast"), effectiveLang()));
        return;
    }
    const QUrl copy = QUrl::fromLocalFile(dest);
    if (size < 1) {
        size = OrloVideoHelper::fileSizeBytes(copy);
    }
    // The comparison keeps the copy just written from being deleted if both have the same URL.
    if (m_pendingFile && m_pendingFile->localUrl != copy) {
        QFile::remove(localPath(m_pendingFile->localUrl));
    }
    setPendingFile(PendingFileAttachment{QUuid::createUuid(), copy, name, size, mime});
}

// Deletes the private copy along with the record, so code that still needs the copy must not call
// this first.
void OrloAppStore::clearPendingFile() {
    if (m_pendingFile) {
        QFile::remove(localPath(m_pendingFile->localUrl));
    }
    setPendingFile(std::nullopt);
}

QVariant OrloAppStore::pendingVideoInfo() const {
    if (!m_pendingVideo) {
        return {};
    }
    const bool hasThumbnail = m_pendingVideo->thumbnail && !m_pendingVideo->thumbnail->isNull();
    QVariantMap info;
    info.insert(QStringLiteral("name"), m_pendingVideo->fileName);
    info.insert(QStringLiteral("size"), m_pendingVideo->originalBytes);
    info.insert(QStringLiteral("hasThumbnail"), hasThumbnail);
    // The id is new for each staged video, so the URL changes with it; a QML Image would not
    // reload for an unchanged source.
    info.insert(QStringLiteral("thumbnail"), hasThumbnail
                                                 ? QStringLiteral("image://orlo/pending-video?") +
                                                       OrloAttachmentStaging::uuidText(m_pendingVideo->id)
                                                 : QString());
    return info;
}

QVariant OrloAppStore::pendingFileInfo() const {
    if (!m_pendingFile) {
        return {};
    }
    QVariantMap info;
    info.insert(QStringLiteral("name"), m_pendingFile->fileName);
    info.insert(QStringLiteral("size"), m_pendingFile->fileSize);
    return info;
}

// The composer is reset at once, without waiting for the PC. The abort runs on by itself and is
// skipped when no upload id was known yet.
void OrloAppStore::cancelVideoUpload() {
    videoUploadCancelled = true;
    const QString id = takeCancelledUpload(this, OrloUploadKind::Video);
    setIsCompressingVideo(false);
    setVideoUploadProgress(std::nullopt);
    setServerBusy(false);
    setStatusText(defaultIdleText(effectiveLang()));
    if (!id.isEmpty()) {
        sendUploadAbort(OrloUploader::abortPath(OrloUploadKind::Video), id);
    }
}

void OrloAppStore::cancelFileUpload() {
    // Set together with the ticket's flag, because ticketFor compares the two to decide whether a
    // ticket can be reused.
    fileUploadCancelled = true;
    const QString id = takeCancelledUpload(this, OrloUploadKind::File);
    setFileUploadProgress(std::nullopt);
    setServerBusy(false);
    setStatusText(defaultIdleText(effectiveLang()));
    if (!id.isEmpty()) {
        sendUploadAbort(OrloUploader::abortPath(OrloUploadKind::File), id);
    }
}

// The strings are taken by value because the coroutine outlives the caller's arguments: both
// cancel methods return while the request is still running.
QCoro::Task<> OrloAppStore::sendUploadAbort(QString path, QString uploadId) {
    QPointer<OrloAppStore> self(this);
    QJsonObject body;
    body.insert(QStringLiteral("upload_id"), uploadId);
    // Counted before the first suspension, so stopUploadsForQuit already sees the abort when this
    // call returns to it.
    ++m_uploadAbortsInFlight;
    co_await requestJson(QStringLiteral("POST"), path, body, true, kAbortTimeout, true, {}, false);
    // The store may be destroyed during the request, so no member is touched before this check.
    if (!self) {
        co_return;
    }
    // With two aborts running, the first answer takes the count from 2 to 1 and the wait goes on;
    // the second takes it to 0 and ends it.
    if (--m_uploadAbortsInFlight == 0 && m_quitAbortWait) {
        m_quitAbortWait->quit();
    }
}

// Returns the names of the uploads it cancelled itself. A bound of zero still cancels and sends
// the aborts, but does not wait for them.
QStringList OrloAppStore::stopUploadsForQuit(std::chrono::milliseconds bound) {
    QStringList stopped;
    for (const std::weak_ptr<OrloUploadTicket> &weak : std::as_const(m_uploadTickets)) {
        const OrloUploadTicketPtr ticket = weak.lock();
        if (!ticket || !ticket->running) {
            continue;
        }
        // An upload cancelled earlier is not reported as stopped by quitting, yet its copies are
        // still removed below.
        if (!ticket->cancelled) {
            stopped.append(ticket->name);
            // A current upload goes through the normal cancel, which also resets the composer. An
            // older one is cancelled by its ticket alone, so it cannot take the current upload's
            // id.
            if (currentUpload(ticket->kind) == ticket) {
                if (ticket->kind == OrloUploadKind::Video) {
                    cancelVideoUpload();
                } else {
                    cancelFileUpload();
                }
            } else if (const QString id = takeCancelled(ticket); !id.isEmpty()) {
                sendUploadAbort(OrloUploader::abortPath(ticket->kind), id);
            }
        }
        // The send would have deleted them at its end, which it will not reach now.
        for (const QString &copy : std::as_const(ticket->copies)) {
            QFile::remove(copy);
        }
    }
    if (!stopped.isEmpty()) {
        m_prefs->noteUploadsStoppedAtQuit(stopped);
    }
    // The count also includes aborts from cancels made shortly before quitting.
    if (m_uploadAbortsInFlight > 0 && bound.count() > 0) {
        // The window is already gone: this only holds the process up until the PC has the aborts.
        QEventLoop wait;
        m_quitAbortWait = &wait;
        QTimer::singleShot(bound, &wait, &QEventLoop::quit);
        // The loop ends at the last abort or at the bound, whichever comes first. Network and
        // timer events still run in it, which the aborts need, while user input is held back.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return stopped;
}

void OrloAppStore::showUploadsStoppedAtQuitNotice() {
    const std::optional<QStringList> names = m_prefs->takeUploadsStoppedAtQuit();
    if (!names) {
        return;
    }
    // Blank names are dropped: " a.mp4 ", "" and "b.pdf" show as "a.mp4, b.pdf". If no name is
    // left, the generic text is shown.
    QStringList shown;
    for (const QString &name : *names) {
        if (!name.trimmed().isEmpty()) {
            shown.append(name.trimmed());
        }
    }
    const QString lang = effectiveLang();
    showToast(shown.isEmpty() ? OrloI18n::t(QStringLiteral("upload_stopped_at_quit_generic"), lang)
                              : OrloI18n::tf(QStringLiteral("upload_stopped_at_quit_fmt"), lang,
                                             {shown.join(QStringLiteral(", "))}));
}
