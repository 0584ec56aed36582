/*
 * Carries images, videos and files to the PC through the request functions of OrloUploadIo. A
 * video or file first asks the PC to open a chunked upload, and the verdict on that answer leads
 * to parallel chunks, to one request holding the whole content, or to an end. The chunk tasks
 * share one ChunkRun: a success starts the next chunk, a failure stops new ones, and the last task
 * to end wakes the transfer, which then completes or aborts the upload. The ticket carries the
 * user's cancel and the PC's upload id across these steps, so the cancel is read again after
 * waits.
 */
#include "store/conversation/OrloUploader.h"

#include "records/OrloCrypto.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloJsonNumber.h"
#include "store/OrloLinkRules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <memory>

namespace {

const QString kSource = QStringLiteral("ovalin_app");
const QString kJson = QStringLiteral("application/json");
const QString kOctetStream = QStringLiteral("application/octet-stream");
constexpr int kThumbnailJpegQuality = 72;

// Wire timeouts in seconds.
constexpr double kImageTimeout = 30;
constexpr double kInitTimeout = 25;
// Given to one attempt, not to the chunk as a whole: every retry starts with the full time again.
constexpr double kChunkTimeout = 45;
constexpr double kCompleteTimeout = 45;
constexpr double kAbortTimeout = 10;
constexpr double kFileSingleShotTimeout = 90;
constexpr double kVideoSingleShotTimeout = 120;

QString kindSegment(OrloUploadKind kind) {
    return kind == OrloUploadKind::Video ? QStringLiteral("video") : QStringLiteral("file");
}

// No answer, broken JSON and JSON that is not an object all give the same empty result, so callers
// need one check for an unusable answer.
std::optional<QJsonObject> parseObject(const std::optional<QByteArray> &bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

// Strict on purpose of the type: only a JSON true counts, while 1, "true" or a missing field does
// not.
bool okTrue(const QJsonObject &o) {
    const QJsonValue v = o.value(QLatin1String("ok"));
    return v.isBool() && v.toBool();
}

// An error that is missing or not a string gives an empty text, which callers read as no error
// text.
QString errorText(const QJsonObject &o) {
    const QJsonValue v = o.value(QLatin1String("error"));
    return v.isString() ? v.toString() : QString();
}

bool keyIsValid(const OrloUploadIo &io) {
    return OrloCrypto::isValidKeyB64(io.keyB64());
}

OrloUploadResult failed(std::optional<QString> message = std::nullopt) {
    return OrloUploadResult{false, 0, std::move(message)};
}

void publish(const OrloUploadIo &io, OrloUploadKind kind, double value) {
    if (io.publishProgress) {
        io.publishProgress(kind, value);
    }
}

// Callers wrap this text in an optional, which then holds a value even when the text is empty. In
// a chunk outcome that still marks the failure as one with an error.
QString limitTextFor(const OrloUploadIo &io, OrloUploadKind kind, const QJsonObject &answer) {
    return io.limitText ? io.limitText(kind, answer) : QString();
}

// The bytes of one chunk as they go on the wire, read (and sealed) away from the GUI thread.
struct PreparedChunk {
    bool ok = false;
    QByteArray body;
    QString ivB64;
};

// Runs on a worker thread, so it takes values and opens its own file instead of touching the
// shared ChunkRun. The result starts as not ok and turns ok only at the end, so every early return
// reports a failure.
PreparedChunk readAndSeal(const QString &path, qint64 offset, qint64 length, const QString &keyB64) {
    PreparedChunk out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        return out;
    }
    QByteArray bytes = file.read(length);
    // A short read means the file changed under us; sending it would complete a truncated upload.
    if (bytes.isEmpty() || bytes.size() != length) {
        return out;
    }
    if (OrloCrypto::isValidKeyB64(keyB64)) {
        std::optional<OrloCrypto::SealedBytes> sealed = OrloCrypto::encryptBytes(bytes, keyB64);
        if (!sealed) {
            // With a key stored the chunk never goes out in the clear.
            return out;
        }
        out.body = std::move(sealed->cipherAndTag);
        out.ivB64 = sealed->ivB64;
    } else {
        // The IV text stays empty here, and sendChunk leaves out the IV header because of that.
        out.body = std::move(bytes);
    }
    out.ok = true;
    return out;
}

// The call state of one chunked transfer, shared by its chunk tasks.
struct ChunkRun {
    OrloUploadIo io;
    OrloUploadTicketPtr ticket;
    OrloUploadKind kind = OrloUploadKind::File;
    QString path;
    // Already encoded for a query string, since sendChunk appends it to the path as it is.
    QString encodedId;
    qint64 totalBytes = 0;
    qint64 chunkSize = 0;
    qint64 totalChunks = 0;

    // Index of the next chunk to start. Only enqueueNext moves it, so no index is handed out
    // twice.
    qint64 next = 0;
    // Once set it stays set, and enqueueNext starts nothing more. Chunks already under way are not
    // stopped by it and may still use up their attempts.
    bool failed = false;
    std::optional<QString> lastError;
    qint64 completed = 0;
    // Tasks started and not yet reported back. The transfer may go on to complete or abort only
    // when this is 0.
    int inFlight = 0;
    // The suspended transfer, set while it waits in AllChunksDone and empty otherwise.
    std::coroutine_handle<> waiter;
};

struct ChunkOutcome {
    qint64 index = 0;
    bool ok = false;
    std::optional<QString> error;
};

// Suspends the transfer until its last chunk task has ended.
// Holds a plain pointer: the transfer keeps the run alive, and the compiler's handling of awaiter
// temporaries with destructors is not to be trusted.
struct AllChunksDone {
    ChunkRun *run;
    // Without this check a transfer with no task running, because it was cancelled before the
    // first chunk or all tasks have already ended, would suspend with nobody left to resume it.
    bool await_ready() const noexcept { return run->inFlight == 0; }
    void await_suspend(std::coroutine_handle<> h) noexcept { run->waiter = h; }
    void await_resume() const noexcept {}
};

// An io without an alive function counts as alive, so only the ticket's cancel can stop such a
// run.
bool cancelledOrGone(const ChunkRun &run) {
    return run.ticket->cancelled || (run.io.alive && !run.io.alive());
}

// Reads and seals the chunk once, then offers the same bytes up to kAttempts times. The shared
// pointer is taken by value so that the coroutine's own frame keeps the run alive across its
// waits. Only a size refusal brings back an error text; the other failures come back without one.
QCoro::Task<ChunkOutcome> sendChunk(std::shared_ptr<ChunkRun> run, qint64 index, qint64 offset,
                                    qint64 length) {
    if (run->io.alive && !run->io.alive()) {
        co_return ChunkOutcome{index, false, std::nullopt};
    }
    const QString key = run->io.keyB64();
    const PreparedChunk chunk = co_await QtConcurrent::run(readAndSeal, run->path, offset, length, key);
    if (!chunk.ok) {
        co_return ChunkOutcome{index, false, std::nullopt};
    }
    OrloHeaderList headers;
    if (!chunk.ivB64.isEmpty()) {
        headers.append({QByteArrayLiteral("X-Orlo-E2EE-Iv"), chunk.ivB64.toLatin1()});
    }
    // The path from chunkPath ends in "upload_id=", so the encoded id has to follow directly. With
    // a chunk size of 1000, index 2 adds "&idx=2&offset=2000".
    const QString pathAndQuery = OrloUploader::chunkPath(run->kind) + run->encodedId +
                                 QStringLiteral("&idx=") + QString::number(index) +
                                 QStringLiteral("&offset=") + QString::number(offset);
    // No answer, an unreadable one and one without ok true all lead to another attempt. The cancel
    // is read before each request, so it takes effect between attempts and does not interrupt the
    // one being sent.
    for (int attempt = 0; attempt < OrloUploader::kAttempts; ++attempt) {
        if (cancelledOrGone(*run)) {
            co_return ChunkOutcome{index, false, std::nullopt};
        }
        const std::optional<QByteArray> answer =
            co_await run->io.requestRawData(QStringLiteral("POST"), pathAndQuery, chunk.body, kOctetStream,
                                            true, kChunkTimeout, kJson, headers, false);
        if (std::optional<QJsonObject> object = parseObject(answer)) {
            const QJsonObject opened = OrloUploader::openIfSealed(*object, run->io.keyB64());
            // A size refusal ends the chunk at once, because sending the same bytes again would
            // not make the upload smaller.
            if (OrloUploader::isLimitAnswer(run->kind, opened)) {
                co_return ChunkOutcome{index, false, limitTextFor(run->io, run->kind, opened)};
            }
            if (okTrue(opened)) {
                co_return ChunkOutcome{index, true, std::nullopt};
            }
        }
        // A cancelled upload, or one whose store went away (its requests were cut off at quit), ends
        // now rather than waiting out the pause before a retry it will not make.
        if (attempt + 1 < OrloUploader::kAttempts && !cancelledOrGone(*run)) {
            co_await run->io.wait(run->io.retryWait);
        }
    }
    co_return ChunkOutcome{index, false, std::nullopt};
}

// Declared ahead because the calls form a ring: enqueueNext starts runChunk, which ends in
// chunkEnded, which calls enqueueNext again.
void enqueueNext(const std::shared_ptr<ChunkRun> &run, bool isCancelled);

// The one place where a finished task changes the shared run. An outcome with an error is handled
// first, so its text is kept; when several chunks bring a text, the last one to report wins, and a
// failure without a text leaves an earlier one in place.
void chunkEnded(const std::shared_ptr<ChunkRun> &run, const ChunkOutcome &outcome) {
    if (outcome.error) {
        run->lastError = outcome.error;
        run->failed = true;
    } else if (!outcome.ok) {
        run->failed = true;
    } else {
        run->completed += 1;
        // The divisor cannot be 0 here, since at least one chunk has just been completed.
        const double share = static_cast<double>(run->completed) / static_cast<double>(run->totalChunks);
        // The share is held between 0.05 and 0.95. With 40 chunks the first gives 0.025 and is
        // shown as 0.05, and the last gives 1 and is shown as 0.95; the full 1.0 is left for the
        // PC's answer to the complete request.
        publish(run->io, run->kind, std::min(std::max(share, 0.05), 0.95));
        enqueueNext(run, run->ticket->cancelled);
    }
    // Lowered only after the next chunk was enqueued. With one task running, the count goes from 1
    // to 2 and back to 1; the other order would touch 0 between two chunks and wake the transfer
    // too early.
    run->inFlight -= 1;
    if (run->inFlight == 0 && run->waiter) {
        // Resume the transfer from the event loop, not from inside this chunk's own frame.
        std::coroutine_handle<> h = std::exchange(run->waiter, {});
        QTimer::singleShot(0, [h] { h.resume(); });
    }
}

// Ties one send to its report. It holds the run by value as well, so the run outlives the last
// chunkEnded call.
QCoro::Task<> runChunk(std::shared_ptr<ChunkRun> run, qint64 index, qint64 offset, qint64 length) {
    const ChunkOutcome outcome = co_await sendChunk(run, index, offset, length);
    chunkEnded(run, outcome);
}

// Does nothing when all indexes are handed out, the user cancelled or a chunk failed, so callers
// may call it without checking first.
void enqueueNext(const std::shared_ptr<ChunkRun> &run, bool isCancelled) {
    const qint64 i = run->next;
    if (i >= run->totalChunks || isCancelled || run->failed) {
        return;
    }
    // Index and count are both moved before the task starts. A QCoro task begins running inside
    // the call, and it could even end there, so chunkEnded must already find the new values.
    run->next = i + 1;
    const qint64 offset = i * run->chunkSize;
    const qint64 length = OrloUploader::chunkLength(i, run->totalBytes, run->chunkSize);
    run->inFlight += 1;
    // The returned task is dropped; a QCoro coroutine runs on to its end without it, and inFlight
    // is what keeps track of it.
    runChunk(run, i, offset, length); // runs on its own; chunkEnded() reports back
}

} // namespace

QString OrloUploader::chunkPath(OrloUploadKind kind) {
    return QStringLiteral("/api/orlo/") + kindSegment(kind) + QStringLiteral("/chunk?upload_id=");
}

QString OrloUploader::completePath(OrloUploadKind kind) {
    return QStringLiteral("/api/orlo/") + kindSegment(kind) + QStringLiteral("/complete");
}

QString OrloUploader::abortPath(OrloUploadKind kind) {
    return QStringLiteral("/api/orlo/") + kindSegment(kind) + QStringLiteral("/abort");
}

QString OrloUploader::initPath(OrloUploadKind kind) {
    return QStringLiteral("/api/orlo/") + kindSegment(kind) + QStringLiteral("/init");
}

QString OrloUploader::limitKey(OrloUploadKind kind) {
    return kind == OrloUploadKind::Video ? QStringLiteral("video_limit_exceeded")
                                         : QStringLiteral("file_limit_exceeded");
}

// Divides rounding up, so a partial last chunk is counted: 10 bytes in chunks of 4 give (10 + 3) /
// 4 = 3. A size or chunk size of 0 or less gives 0 chunks.
qint64 OrloUploader::chunkCount(qint64 totalBytes, qint64 chunkSize) {
    if (totalBytes <= 0 || chunkSize <= 0) {
        return 0;
    }
    return (totalBytes + chunkSize - 1) / chunkSize;
}

// A full chunk except at the end, where only the rest is left. For 10 bytes in chunks of 4, index
// 1 gives 4, index 2 starts at 8 and gives 2, and index 3 lies past the end and gives 0.
qint64 OrloUploader::chunkLength(qint64 index, qint64 totalBytes, qint64 chunkSize) {
    const qint64 offset = index * chunkSize;
    return std::min(std::max<qint64>(totalBytes - offset, 0), chunkSize);
}

// Any one of three signs is enough: the HTTP status 413, the kind's limit key as a true flag, or
// that same key as the error text.
bool OrloUploader::isLimitAnswer(OrloUploadKind kind, const QJsonObject &answer) {
    if (OrloJsonNumber::intVal(answer.value(QLatin1String("http_code"))) == 413) {
        return true;
    }
    const QString key = limitKey(kind);
    const QJsonValue flag = answer.value(key);
    if (flag.isBool() && flag.toBool()) {
        return true;
    }
    return errorText(answer) == key;
}

// A file answer may name its limit as limit_mb, which wins, or as max_mb; for a video only max_mb
// is read. Nothing is returned when no field holds a whole number.
std::optional<qint64> OrloUploader::limitMb(OrloUploadKind kind, const QJsonObject &answer) {
    auto wholeNumber = [&answer](QLatin1String key) -> std::optional<qint64> {
        const QJsonValue v = answer.value(key);
        if (!v.isDouble()) {
            return std::nullopt;
        }
        const double d = v.toDouble();
        qint64 n = 0;
        // The number must survive the way to an integer and back: 25.0 is taken, 25.5 becomes 25
        // and is refused because it differs.
        if (!OrloJsonNumber::truncateToInt64(d, &n) || static_cast<double>(n) != d) {
            return std::nullopt;
        }
        return OrloJsonNumber::intVal(v);
    };
    if (kind == OrloUploadKind::File) {
        if (std::optional<qint64> n = wholeNumber(QLatin1String("limit_mb"))) {
            return n;
        }
    }
    return wholeNumber(QLatin1String("max_mb"));
}

QString OrloUploader::formatLimitError(OrloUploadKind kind, const std::optional<QJsonObject> &resp,
                                       const QString &lang) {
    const bool video = kind == OrloUploadKind::Video;
    const std::optional<qint64> mb = resp ? limitMb(kind, *resp) : std::nullopt;
    // A limit of 0 or less is treated like an unknown one, so the user gets the general text and
    // not "0 MB".
    if (mb && *mb > 0) {
        return OrloI18n::tf(video ? QStringLiteral("video_limit_exceeded_fmt")
                                  : QStringLiteral("file_limit_exceeded_fmt"),
                            lang, {QString::number(*mb) + QStringLiteral(" MB")});
    }
    return OrloI18n::t(video ? QStringLiteral("video_limit_exceeded_generic")
                             : QStringLiteral("file_limit_exceeded_generic"),
                       lang);
}

// Goes by the file's suffix alone, in any letter case: "clip.MOV" is QuickTime, while every other
// suffix, or none, is sent as MP4.
QString OrloUploader::videoMimeType(const QString &path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("mov") ? QStringLiteral("video/quicktime")
                                                                      : QStringLiteral("video/mp4");
}

// An absent image, a null one and a failed JPEG encoding all give an empty text. The request
// builders then leave the thumbnail field out, and the upload goes on without a picture.
QString OrloUploader::thumbnailBase64(const std::optional<QImage> &thumbnail) {
    if (!thumbnail || thumbnail->isNull()) {
        return {};
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!thumbnail->save(&buffer, "JPEG", kThumbnailJpegQuality)) {
        return {};
    }
    return QString::fromLatin1(jpeg.toBase64());
}

// Gives the answer back unchanged when it carries no matching envelope tag, when there is no valid
// key, or when it cannot be decrypted. It can therefore be called on any parsed answer, sealed or
// not.
QJsonObject OrloUploader::openIfSealed(const QJsonObject &answer, const QString &keyB64) {
    const QJsonValue tag = answer.value(QLatin1String("e2ee"));
    if (!tag.isString() || tag.toString().toLower() != QLatin1String(OrloCrypto::kEnvelopeVersion) ||
        !OrloCrypto::isValidKeyB64(keyB64)) {
        return answer;
    }
    std::optional<QJsonObject> opened = OrloCrypto::decryptEnvelope(answer, keyB64);
    if (!opened) {
        return answer;
    }
    // A sealed error body comes wrapped in the HTTP core's failure object; keep what the core itself
    // wrote outside the envelope (the status), or a refused size would no longer be recognised.
    for (const QLatin1String key : {QLatin1String("http_code"), QLatin1String("auth_error")}) {
        // A field found inside the envelope wins over the same field outside it.
        if (answer.contains(key) && !opened->contains(key)) {
            opened->insert(key, answer.value(key));
        }
    }
    if (answer.contains(QLatin1String("http_code"))) {
        opened->insert(QStringLiteral("ok"), false); // an error status is never a success
    }
    return *opened;
}

// Layout: four bytes with the header's length in big-endian order, the header as compact JSON,
// then the video bytes. A header of 300 bytes starts the frame with 00 00 01 2C, and the video
// begins at byte 304. The length is counted on the encoded bytes, not on characters, so a caption
// with non-Latin letters still leads to the right place.
QByteArray OrloUploader::buildVideoFrame(const QJsonObject &header, const QByteArray &video) {
    const QByteArray headerBytes = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray frame;
    frame.reserve(4 + headerBytes.size() + video.size());
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(headerBytes.size()), length);
    frame.append(length, 4);
    frame.append(headerBytes);
    frame.append(video);
    return frame;
}

// Makes one attempt and gives back the PC's id for the picture. Each kind of failure gives the
// same empty result, without a reason.
QCoro::Task<std::optional<QString>> OrloUploader::uploadImageBytes(OrloUploadIo io, QByteArray bytes) {
    const std::optional<QByteArray> answer =
        co_await io.requestRawData(QStringLiteral("POST"), QStringLiteral("/api/orlo/image"), bytes,
                                   QStringLiteral("image/png"), true, kImageTimeout, kJson, {}, false);
    const std::optional<QJsonObject> object = parseObject(answer);
    if (!object) {
        co_return std::nullopt;
    }
    const QJsonObject opened = openIfSealed(*object, io.keyB64());
    const QJsonValue id = opened.value(QLatin1String("id"));
    // An ok without a usable id counts as a failure, because the id is all the caller gets to
    // refer to the picture.
    if (!okTrue(opened) || !id.isString() || id.toString().isEmpty()) {
        co_return std::nullopt;
    }
    co_return id.toString();
}

namespace {

// Builds the request that opens a chunked upload. The caption, the reply options and the thumbnail
// travel here, and the complete request does not repeat them.
QJsonObject initBody(const OrloUploadIo &io, OrloUploadKind kind, qint64 size, const QString &fileName,
                     const QString &mime, const QString &caption, const QString &targetMode,
                     const QString &cid, const QString &thumbB64) {
    const OrloUploadOptions options = io.options();
    QJsonObject body;
    if (kind == OrloUploadKind::File) {
        body.insert(QStringLiteral("filename"), fileName);
        body.insert(QStringLiteral("name"), fileName);
    }
    body.insert(QStringLiteral("mime"), mime);
    body.insert(QStringLiteral("total_bytes"), size);
    // Count and chunk size describe the split the PC is told to expect. They must match what
    // initAndSendChunks hands to uploadChunksParallel, which uses the same constant and the same
    // function.
    body.insert(QStringLiteral("total_chunks"), OrloUploader::chunkCount(size));
    body.insert(QStringLiteral("chunk_size"), OrloUploader::kChunkSize);
    body.insert(QStringLiteral("text"), caption);
    body.insert(QStringLiteral("source"), kSource);
    body.insert(QStringLiteral("play_on_pc"), options.playOnPc);
    body.insert(QStringLiteral("auto_speak"), options.autoSpeak);
    body.insert(QStringLiteral("client_tts"), false);
    body.insert(QStringLiteral("target_mode"), targetMode);
    body.insert(QStringLiteral("cid"), cid);
    body.insert(QStringLiteral("lang"), options.lang);
    if (kind == OrloUploadKind::Video && !thumbB64.isEmpty()) {
        body.insert(QStringLiteral("thumb_b64"), thumbB64);
    }
    return body;
}

// What follows from the PC's answer to the init request. SingleShot goes on with one whole request
// and Chunked with the chunks; the other four end the upload.
enum class InitDecision { SingleShot, Limit, Chunked, Fail, Refused, HeldBack };

// The upload id is filled only for Chunked, and the message only for Fail and Refused. The text
// for Limit is made by the caller from the answer itself.
struct InitVerdict {
    InitDecision decision = InitDecision::SingleShot;
    QString uploadId;
    std::optional<QString> message;
};

// Sorts the init answer, and the order of the checks matters. The size limit comes first, so it is
// recognised under any status; then the refusals, then the statuses of a PC without this endpoint,
// and only then the upload id. Whatever is left ends with the PC's error text if there is one, or
// falls back to the single request.
InitVerdict judgeInit(OrloUploadKind kind, const std::optional<QJsonObject> &answer, bool keyStored) {
    // The single-request video is never sealed: with a key stored it is not sent at all.
    const InitVerdict singleShot{keyStored && kind == OrloUploadKind::Video ? InitDecision::HeldBack
                                                                            : InitDecision::SingleShot,
                                 {},
                                 std::nullopt};
    if (!answer) {
        return singleShot;
    }
    const qint64 code = OrloJsonNumber::intVal(answer->value(QLatin1String("http_code")));
    if (OrloUploader::isLimitAnswer(kind, *answer)) {
        return {InitDecision::Limit, {}, std::nullopt};
    }
    const QString error = errorText(*answer);
    if (code == 401 || code == 403) {
        // The PC refused this phone; a second, different upload would only be refused too.
        return {InitDecision::Refused, {}, error.isEmpty() ? std::nullopt : std::optional<QString>(error)};
    }
    // Not found, method not allowed and not implemented: the chunked way does not exist there, so
    // the single request is tried instead.
    if (code == 404 || code == 405 || code == 501) {
        return singleShot;
    }
    const QJsonValue id = answer->value(QLatin1String("upload_id"));
    if (okTrue(*answer) && id.isString() && !id.toString().isEmpty()) {
        return {InitDecision::Chunked, id.toString(), std::nullopt};
    }
    if (!error.isEmpty()) {
        return {InitDecision::Fail, {}, error};
    }
    // Reached for instance by an ok answer without an upload id: nothing was refused, but there is
    // no id to send chunks under.
    return singleShot;
}

// Asks the PC to open a chunked upload and, when it does, sends the chunks. No result means the PC
// wants the older single request instead.
QCoro::Task<std::optional<OrloUploadResult>> initAndSendChunks(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                               OrloUploadKind kind, QJsonObject body,
                                                               QString path, qint64 size, QString targetMode,
                                                               QString cid) {
    // Cancelled while what goes before it ran (compression, the staged images): nothing is sent.
    if (ticket->cancelled) {
        co_return failed();
    }
    // A small first value, so the progress shows a start before the PC has answered.
    publish(io, kind, 0.02);
    const std::optional<QJsonObject> answer = co_await io.requestJson(
        QStringLiteral("POST"), OrloUploader::initPath(kind), body, true, kInitTimeout, true, {}, false);
    if (io.alive && !io.alive()) {
        co_return failed();
    }
    const InitVerdict verdict = judgeInit(kind, answer, keyIsValid(io));
    switch (verdict.decision) {
    case InitDecision::Limit:
        // Reading the answer is fine here, because judgeInit gives Limit only when there is one.
        co_return failed(limitTextFor(io, kind, *answer));
    case InitDecision::HeldBack:
        // The result has no text of its own, so this flag is what tells a held-back video from an
        // ordinary failure.
        ticket->heldBack = true;
        co_return failed();
    case InitDecision::Fail:
    case InitDecision::Refused:
        co_return failed(verdict.message);
    case InitDecision::Chunked:
        // Set before the first chunk and cleared by uploadChunksParallel once the abort or
        // complete request has returned.
        ticket->uploadId = verdict.uploadId;
        co_return co_await OrloUploader::uploadChunksParallel(
            io, ticket, path, verdict.uploadId, size, OrloUploader::kChunkSize,
            OrloUploader::chunkCount(size), targetMode, cid);
    case InitDecision::SingleShot:
        break;
    }
    co_return std::nullopt;
}

} // namespace

// Tries the chunked way first and falls back to the single request only when initAndSendChunks
// gives no result. Any result it does give, failure included, is final.
QCoro::Task<OrloUploadResult> OrloUploader::uploadVideoFile(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                            QString path, std::optional<QImage> thumbnail,
                                                            QString caption, QString targetMode,
                                                            QString cid) {
    const qint64 size = QFileInfo(path).size();
    // QFileInfo reports 0 for a missing file, so a missing and an empty video both stop here,
    // before any request.
    if (size < 1) {
        co_return failed(io.translate(QStringLiteral("video_upload_failed_toast")));
    }
    const QString mime = videoMimeType(path);
    const QString thumbB64 = thumbnailBase64(thumbnail);
    const QJsonObject body =
        initBody(io, OrloUploadKind::Video, size, {}, mime, caption, targetMode, cid, thumbB64);
    if (auto done = co_await initAndSendChunks(io, ticket, OrloUploadKind::Video, body, path, size,
                                               targetMode, cid)) {
        co_return *done;
    }
    // The cancel may have come while the init request was waiting, and a fallback verdict does not
    // show it. Without this check the whole video would still go out.
    if (ticket->cancelled) {
        co_return failed();
    }
    std::optional<QString> thumbText;
    if (!thumbB64.isEmpty()) {
        thumbText = thumbB64;
    }
    co_return co_await uploadVideoLegacySingleShot(io, path, mime, caption, targetMode, cid, thumbText);
}

QCoro::Task<OrloUploadResult> OrloUploader::uploadGeneralFile(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                              QString path, QString fileName, QString mime,
                                                              qint64 fileSize, QString caption,
                                                              QString targetMode, QString cid) {
    // The caller's size is taken when it is at least 1, otherwise the disk is asked. This number
    // fixes the chunk plan: if the file turns out shorter, the read of a chunk past its end comes
    // up short and the upload fails.
    const qint64 size = fileSize >= 1 ? fileSize : QFileInfo(path).size();
    if (size < 1) {
        co_return failed(io.translate(QStringLiteral("file_upload_failed_toast")));
    }
    const QJsonObject body =
        initBody(io, OrloUploadKind::File, size, fileName, mime, caption, targetMode, cid, {});
    if (auto done =
            co_await initAndSendChunks(io, ticket, OrloUploadKind::File, body, path, size, targetMode, cid)) {
        co_return *done;
    }
    if (ticket->cancelled) {
        co_return failed();
    }
    co_return co_await uploadFileSingleShot(io, path, fileName, mime, caption, targetMode, cid);
}

// Sends the chunks, waits for the last task to end and then closes the upload on the PC, with an
// abort or a complete request. It expects at least one byte to send, which both callers check;
// with none it would go straight to the complete request.
QCoro::Task<OrloUploadResult> OrloUploader::uploadChunksParallel(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                                 QString path, QString uploadId,
                                                                 qint64 totalBytes, qint64 chunkSize,
                                                                 qint64 totalChunks, QString targetMode,
                                                                 QString cid) {
    auto run = std::make_shared<ChunkRun>();
    run->io = io;
    run->ticket = ticket;
    // The kind comes from the ticket, not from a parameter, so the ticket must carry the same kind
    // the init request was sent for.
    run->kind = ticket->kind;
    run->path = path;
    run->encodedId = QString::fromLatin1(OrloLinkRules::encodeQueryValue(uploadId));
    run->totalBytes = totalBytes;
    run->chunkSize = chunkSize;
    run->totalChunks = totalChunks;

    const qint64 window = std::min<qint64>(totalChunks, kWindow);
    // Starts the first batch only. After that each successful chunk starts one more, so no more
    // than this window is in flight at a time. An upload of 2 chunks starts 2 at most, however
    // large kWindow is.
    for (qint64 k = 0; k < window; ++k) {
        enqueueNext(run, ticket->cancelled);
    }
    // A named local and not a temporary, for the reason given at AllChunksDone.
    AllChunksDone done{run.get()};
    co_await done;

    const OrloUploadKind kind = run->kind;
    // Looked at only after every task has ended, so the abort cannot overtake a chunk that is
    // still being sent. A cancel that came after the last chunk also ends up here, as long as the
    // complete request has not gone out.
    if (ticket->cancelled || run->failed) {
        QJsonObject abortBody;
        abortBody.insert(QStringLiteral("upload_id"), uploadId);
        // The answer to the abort is not looked at: the upload has failed either way, and the
        // result keeps the chunk's own error text if there was one.
        co_await io.requestJson(QStringLiteral("POST"), abortPath(kind), abortBody, true, kAbortTimeout, true,
                                {}, false);
        ticket->uploadId.clear();
        co_return failed(run->lastError);
    }
    QJsonObject completeBody;
    completeBody.insert(QStringLiteral("upload_id"), uploadId);
    completeBody.insert(QStringLiteral("target_mode"), targetMode);
    completeBody.insert(QStringLiteral("cid"), cid);
    const std::optional<QJsonObject> answer = co_await io.requestJson(
        QStringLiteral("POST"), completePath(kind), completeBody, true, kCompleteTimeout, true, {}, false);
    ticket->uploadId.clear();
    if (!answer) {
        co_return failed();
    }
    // The size can still be refused at this point, after every chunk was accepted.
    if (isLimitAnswer(kind, *answer)) {
        co_return failed(limitTextFor(io, kind, *answer));
    }
    if (okTrue(*answer)) {
        publish(io, kind, 1.0);
        co_return OrloUploadResult{true, OrloJsonNumber::intVal(answer->value(QLatin1String("tts_id"))),
                                   std::nullopt};
    }
    co_return failed();
}

// Sends the whole video in one framed request, as the fallback for a PC that opens no chunked
// upload. judgeInit does not lead here while a key is stored.
QCoro::Task<OrloUploadResult> OrloUploader::uploadVideoLegacySingleShot(OrloUploadIo io, QString path,
                                                                        QString mime, QString caption,
                                                                        QString targetMode, QString cid,
                                                                        std::optional<QString> thumbB64) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return failed();
    }
    const QByteArray video = file.readAll();
    file.close();
    // readAll gives nothing both for an empty file and for a failed read, so both end here.
    if (video.isEmpty()) {
        co_return failed();
    }
    const OrloUploadOptions options = io.options();
    QJsonObject header;
    header.insert(QStringLiteral("mime"), mime);
    header.insert(QStringLiteral("text"), caption);
    header.insert(QStringLiteral("source"), kSource);
    header.insert(QStringLiteral("play_on_pc"), options.playOnPc);
    header.insert(QStringLiteral("auto_speak"), options.autoSpeak);
    header.insert(QStringLiteral("client_tts"), false);
    header.insert(QStringLiteral("target_mode"), targetMode);
    header.insert(QStringLiteral("cid"), cid);
    if (thumbB64 && !thumbB64->isEmpty()) {
        header.insert(QStringLiteral("thumb_b64"), *thumbB64);
    }
    const QByteArray frame = buildVideoFrame(header, video);
    // One request has no steps to count, so the progress stands at this fixed value until the
    // answer comes.
    publish(io, OrloUploadKind::Video, 0.45);
    const std::optional<QByteArray> answer =
        co_await io.requestRawData(QStringLiteral("POST"), QStringLiteral("/api/orlo/video"), frame,
                                   kOctetStream, true, kVideoSingleShotTimeout, kJson, {}, false);
    const std::optional<QJsonObject> object = parseObject(answer);
    if (!object) {
        co_return failed();
    }
    // The raw request gives back bytes as received, so a sealed answer is opened here before its
    // fields are read.
    const QJsonObject opened = openIfSealed(*object, io.keyB64());
    if (isLimitAnswer(OrloUploadKind::Video, opened)) {
        co_return failed(limitTextFor(io, OrloUploadKind::Video, opened));
    }
    if (okTrue(opened)) {
        publish(io, OrloUploadKind::Video, 1.0);
        co_return OrloUploadResult{true, OrloJsonNumber::intVal(opened.value(QLatin1String("tts_id"))),
                                   std::nullopt};
    }
    co_return failed();
}

// Sends the whole file as Base64 inside a JSON body. That goes through requestJson with sealing
// asked for, which is why judgeInit lets a file fall back to this way even with a key stored.
// Base64 turns 3 bytes into 4 characters, so 30 MB become about 40 MB of text.
QCoro::Task<OrloUploadResult> OrloUploader::uploadFileSingleShot(OrloUploadIo io, QString path,
                                                                 QString fileName, QString mime,
                                                                 QString caption, QString targetMode,
                                                                 QString cid) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return failed();
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        co_return failed();
    }
    publish(io, OrloUploadKind::File, 0.45);
    const OrloUploadOptions options = io.options();
    QJsonObject body;
    body.insert(QStringLiteral("filename"), fileName);
    body.insert(QStringLiteral("name"), fileName);
    body.insert(QStringLiteral("mime"), mime);
    // The size of the bytes actually read, not the one the caller gave to uploadGeneralFile.
    body.insert(QStringLiteral("size"), static_cast<qint64>(bytes.size()));
    body.insert(QStringLiteral("file_b64"), QString::fromLatin1(bytes.toBase64()));
    body.insert(QStringLiteral("text"), caption);
    body.insert(QStringLiteral("source"), kSource);
    body.insert(QStringLiteral("play_on_pc"), options.playOnPc);
    body.insert(QStringLiteral("auto_speak"), options.autoSpeak);
    body.insert(QStringLiteral("client_tts"), false);
    body.insert(QStringLiteral("target_mode"), targetMode);
    body.insert(QStringLiteral("cid"), cid);
    body.insert(QStringLiteral("lang"), options.lang);
    const std::optional<QJsonObject> answer =
        co_await io.requestJson(QStringLiteral("POST"), QStringLiteral("/api/orlo/file"), body, true,
                                kFileSingleShotTimeout, true, {}, false);
    if (!answer) {
        co_return failed();
    }
    if (isLimitAnswer(OrloUploadKind::File, *answer)) {
        co_return failed(limitTextFor(io, OrloUploadKind::File, *answer));
    }
    if (okTrue(*answer)) {
        publish(io, OrloUploadKind::File, 1.0);
        co_return OrloUploadResult{true, OrloJsonNumber::intVal(answer->value(QLatin1String("tts_id"))),
                                   std::nullopt};
    }
    // An error text from the PC is handed on for the user; an empty one becomes no message at all.
    const QString error = errorText(*answer);
    std::optional<QString> message;
    if (!error.isEmpty()) {
        message = error;
    }
    co_return failed(message);
}
