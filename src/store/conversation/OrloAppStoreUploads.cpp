// The store's side of uploads: it lends the uploader its HTTP core, key, options and progress, and
// keeps one current upload per kind for the composer's progress bar and cancel button.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloUploader.h"
#include "store/OrloAppStore.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <functional>

namespace {

QString localPath(const QUrl &url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// The store's calls as the uploader sees them; a late call after the store went away gives nothing.
struct UploadIoCalls {
    // Static functions with by-value parameters rather than capturing lambdas: each coroutine
    // frame then owns its arguments, so they survive a suspension even if the OrloUploadIo that
    // started the call is gone.
    static QCoro::Task<std::optional<QByteArray>> rawVia(QPointer<OrloAppStore> self, QString method,
                                                         QString pathAndQuery, std::optional<QByteArray> body,
                                                         std::optional<QString> contentType,
                                                         bool includeToken, double timeoutSec, QString accept,
                                                         OrloHeaderList headers, bool allowLong) {
        // Checked only before the call; after the await the result is passed straight on and self
        // is not used again.
        if (!self) {
            co_return std::nullopt;
        }
        co_return co_await self->requestRawData(method, pathAndQuery, body, contentType, includeToken,
                                                timeoutSec, accept, headers, allowLong);
    }

    static QCoro::Task<std::optional<QJsonObject>> jsonVia(QPointer<OrloAppStore> self, QString method,
                                                           QString pathAndQuery,
                                                           std::optional<QJsonObject> body, bool includeToken,
                                                           double timeoutSec, bool seal,
                                                           OrloHeaderList headers, bool allowLong) {
        // The same guard as in rawVia, so a store that is gone looks to the uploader like a call
        // without an answer.
        if (!self) {
            co_return std::nullopt;
        }
        co_return co_await self->requestJson(method, pathAndQuery, body, includeToken, timeoutSec, seal,
                                             headers, allowLong);
    }

    // A plain timer rather than QCoro::sleepFor, whose template coroutine clang's function-type
    // sanitizer cannot compile.
    static QCoro::Task<> waitFor(std::chrono::milliseconds ms) {
        // A zero or negative wait finishes at once, without a trip through the event loop.
        if (ms.count() <= 0) {
            co_return;
        }
        // The timer lives in the coroutine frame and so stays alive across the suspension.
        // Starting it before the await loses nothing, since its timeout is delivered by the event
        // loop, which does not run between the two lines.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(ms);
        co_await &timer;
    }
};

} // namespace

// Makes a new ticket the current one of its kind. An upload still running under the previous
// ticket is not cancelled; it only loses the progress bar and the cancel button.
OrloUploadTicketPtr OrloAppStore::beginUpload(OrloUploadKind kind) {
    auto ticket = std::make_shared<OrloUploadTicket>();
    ticket->kind = kind;
    // The list holds weak pointers, so it keeps no ticket alive but lets stopUploadsForQuit find
    // older uploads that are still running. Dropping the expired ones here keeps it from growing
    // with each upload.
    m_uploadTickets.removeIf([](const std::weak_ptr<OrloUploadTicket> &t) { return t.expired(); });
    m_uploadTickets.append(ticket);
    if (kind == OrloUploadKind::Video) {
        m_videoUpload = ticket;
        // A new upload starts uncancelled, so a caller that wants to keep the flag has to save it
        // before this call, as ticketFor does.
        videoUploadCancelled = false;
    } else {
        m_fileUpload = ticket;
        fileUploadCancelled = false;
    }
    return ticket;
}

// Null until the first upload of that kind has begun, so callers have to check it.
OrloUploadTicketPtr OrloAppStore::currentUpload(OrloUploadKind kind) const {
    return kind == OrloUploadKind::Video ? m_videoUpload : m_fileUpload;
}

// Builds the callbacks through which the uploader reaches the store. Each one that needs the store
// holds a QPointer and checks it when called, because an upload can outlast the store. The ticket
// may be null; progress is then dropped.
OrloUploadIo OrloAppStore::makeUploadIo(const OrloUploadTicketPtr &ticket) {
    QPointer<OrloAppStore> self(this);
    OrloUploadIo io;
    // bind_front fixes only the leading self argument and leaves the others for the uploader to
    // pass.
    io.requestRawData = std::bind_front(&UploadIoCalls::rawVia, self);
    io.requestJson = std::bind_front(&UploadIoCalls::jsonVia, self);
    io.alive = [self] {
        return !self.isNull();
    };
    // Read on each call rather than copied now, so a key changed later is seen by the next call.
    io.keyB64 = [self] {
        return self ? self->prefs()->e2eeKeyB64() : QString();
    };
    // Also read when asked for. If the store is gone, the uploader gets default options.
    io.options = [self] {
        OrloUploadOptions o;
        if (self) {
            o.playOnPc = self->serverSettings().playOnPc;
            // Either setting is enough: with playOnPhone on and the server's autoSpeak off, the
            // upload still asks for speech.
            o.autoSpeak = self->prefs()->playOnPhone() || self->serverSettings().autoSpeak;
            o.lang = self->effectiveLang();
        }
        return o;
    };
    // Weak, so that an OrloUploadIo kept somewhere does not hold its ticket alive and keep it from
    // expiring in m_uploadTickets.
    std::weak_ptr<OrloUploadTicket> weakTicket = ticket;
    // Only the current upload of a kind drives its progress bar; an older one finishing late does not.
    io.publishProgress = [self, weakTicket](OrloUploadKind kind, double value) {
        const OrloUploadTicketPtr t = weakTicket.lock();
        // If upload A is at 0.9 when B of the same kind begins, A's later values stop here and the
        // bar shows only B's.
        if (!self || !t || self->currentUpload(kind) != t) {
            return;
        }
        if (kind == OrloUploadKind::Video) {
            self->setVideoUploadProgress(value);
        } else {
            self->setFileUploadProgress(value);
        }
    };
    io.limitText = [self](OrloUploadKind kind, const QJsonObject &answer) {
        if (!self) {
            return QString();
        }
        return kind == OrloUploadKind::Video ? self->formatVideoLimitError(answer)
                                             : self->formatFileLimitError(answer);
    };
    io.translate = [self](const QString &key) {
        // Without a store there is no language setting to ask, so English is used.
        return OrloI18n::t(key, self ? self->effectiveLang() : QStringLiteral("en"));
    };
    io.wait = &UploadIoCalls::waitFor;
    io.retryWait = m_uploadRetryWait;
    return io;
}

QString OrloAppStore::formatVideoLimitError(const std::optional<QJsonObject> &resp) const {
    return OrloUploader::formatLimitError(OrloUploadKind::Video, resp, effectiveLang());
}

QString OrloAppStore::formatFileLimitError(const std::optional<QJsonObject> &resp) const {
    return OrloUploader::formatLimitError(OrloUploadKind::File, resp, effectiveLang());
}

// Images run without a ticket: they publish no progress, and neither the cancel methods nor
// stopUploadsForQuit can reach them.
QCoro::Task<std::optional<QString>> OrloAppStore::uploadImageBytes(QByteArray bytes) {
    return OrloUploader::uploadImageBytes(makeUploadIo({}), std::move(bytes));
}

// Callers that began an upload of this kind (and set nothing else since) use that one; any other
// caller gets a fresh upload that takes the plain cancel flag as it stands.
static OrloUploadTicketPtr ticketFor(OrloAppStore *store, OrloUploadKind kind) {
    // Saved first, because beginUpload below clears this very flag.
    const bool cancelled =
        kind == OrloUploadKind::Video ? store->videoUploadCancelled : store->fileUploadCancelled;
    OrloUploadTicketPtr ticket = store->currentUpload(kind);
    // A ticket is reused only if no upload has taken it yet and its flag agrees with the plain
    // one. If a caller began an upload and then set videoUploadCancelled, the flags differ, and a
    // fresh ticket that starts out cancelled is used.
    if (!ticket || ticket->bound || ticket->cancelled != cancelled) {
        ticket = store->beginUpload(kind);
        ticket->cancelled = cancelled;
        // Puts back the value that beginUpload has just cleared, so the ticket and the plain flag
        // agree again.
        if (kind == OrloUploadKind::Video) {
            store->videoUploadCancelled = cancelled;
        } else {
            store->fileUploadCancelled = cancelled;
        }
    }
    // Each ticket serves one upload: the next call for this kind finds it bound and begins
    // another.
    ticket->bound = true;
    return ticket;
}

QCoro::Task<OrloUploadResult> OrloAppStore::uploadVideoFile(QUrl url, std::optional<QImage> thumbnail,
                                                            QString caption, QString targetMode,
                                                            QString cid) {
    // This method is not a coroutine itself, so the ticket is bound during the call, before the
    // uploader's task starts. A cancel made right after the call returns therefore already hits
    // this upload.
    const OrloUploadTicketPtr ticket = ticketFor(this, OrloUploadKind::Video);
    return OrloUploader::uploadVideoFile(makeUploadIo(ticket), ticket, localPath(url), std::move(thumbnail),
                                         std::move(caption), std::move(targetMode), std::move(cid));
}

QCoro::Task<OrloUploadResult> OrloAppStore::uploadGeneralFile(QUrl url, QString fileName, QString mime,
                                                              qint64 fileSize, QString caption,
                                                              QString targetMode, QString cid) {
    // Takes the file kind's ticket, so a video and a file can upload side by side, each with its
    // own progress and cancel state.
    const OrloUploadTicketPtr ticket = ticketFor(this, OrloUploadKind::File);
    return OrloUploader::uploadGeneralFile(makeUploadIo(ticket), ticket, localPath(url), std::move(fileName),
                                           std::move(mime), fileSize, std::move(caption),
                                           std::move(targetMode), std::move(cid));
}

// A chunked transfer the PC already accepted, under the kind's current (or a fresh) ticket.
static QCoro::Task<OrloUploadResult> chunksUnderTicket(OrloAppStore *store, OrloUploadKind kind, QUrl url,
                                                       QString uploadId, qint64 totalBytes, qint64 chunkSize,
                                                       qint64 totalChunks, QString targetMode, QString cid) {
    const OrloUploadTicketPtr ticket = ticketFor(store, kind);
    // Stored before the transfer starts, so that a cancel during the first chunk already has an id
    // to abort. It is a copy because uploadId is moved into the uploader below.
    ticket->uploadId = uploadId;
    return OrloUploader::uploadChunksParallel(store->makeUploadIo(ticket), ticket, localPath(url),
                                              std::move(uploadId), totalBytes, chunkSize, totalChunks,
                                              std::move(targetMode), std::move(cid));
}

// The PC must already have issued uploadId and agreed to the chunk sizes; nothing here checks that
// totalBytes, chunkSize and totalChunks fit together.
QCoro::Task<OrloUploadResult> OrloAppStore::uploadVideoChunksParallel(QUrl url, QString uploadId,
                                                                      qint64 totalBytes, qint64 chunkSize,
                                                                      qint64 totalChunks, QString targetMode,
                                                                      QString cid) {
    return chunksUnderTicket(this, OrloUploadKind::Video, std::move(url), std::move(uploadId), totalBytes,
                             chunkSize, totalChunks, std::move(targetMode), std::move(cid));
}

QCoro::Task<OrloUploadResult> OrloAppStore::uploadFileChunksParallel(QUrl url, QString uploadId,
                                                                     qint64 totalBytes, qint64 chunkSize,
                                                                     qint64 totalChunks, QString targetMode,
                                                                     QString cid) {
    return chunksUnderTicket(this, OrloUploadKind::File, std::move(url), std::move(uploadId), totalBytes,
                             chunkSize, totalChunks, std::move(targetMode), std::move(cid));
}

// Uses the current ticket as it stands, without binding it or beginning a new one, so progress
// goes to the upload already under way. If there is none, the null ticket simply means that no
// progress is shown.
QCoro::Task<OrloUploadResult> OrloAppStore::uploadVideoLegacySingleShot(QUrl url, QString mime,
                                                                        QString caption, QString targetMode,
                                                                        QString cid,
                                                                        std::optional<QString> thumbB64) {
    return OrloUploader::uploadVideoLegacySingleShot(
        makeUploadIo(currentUpload(OrloUploadKind::Video)), localPath(url), std::move(mime),
        std::move(caption), std::move(targetMode), std::move(cid), std::move(thumbB64));
}

// Follows the same rule as the single-shot video: the current file ticket is used only for
// progress and is not passed to the uploader itself.
QCoro::Task<OrloUploadResult> OrloAppStore::uploadFileSingleShot(QUrl url, QString fileName, QString mime,
                                                                 QString caption, QString targetMode,
                                                                 QString cid) {
    return OrloUploader::uploadFileSingleShot(makeUploadIo(currentUpload(OrloUploadKind::File)),
                                              localPath(url), std::move(fileName), std::move(mime),
                                              std::move(caption), std::move(targetMode), std::move(cid));
}
