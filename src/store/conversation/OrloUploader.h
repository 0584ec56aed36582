#pragma once

#include "store/conversation/OrloUploadTypes.h"

#include <QImage>
#include <QJsonObject>
#include <QString>

#include <optional>

// The upload side of sending: one image in a single request, the init of a video or file upload,
// the chunked transfer with its sliding window, and the single-request fallbacks. Every function
// works through an OrloUploadIo, so it holds no store and can be driven by a test.
class OrloUploader {
public:
    static constexpr qint64 kChunkSize = 196608; // 3 x 64 KiB
    static constexpr int kWindow = 3;            // chunk requests in flight at most
    static constexpr int kAttempts = 3;          // requests per chunk at most

    // Paths and keys of the two kinds of transfer.
    static QString chunkPath(OrloUploadKind kind);
    static QString completePath(OrloUploadKind kind);
    static QString abortPath(OrloUploadKind kind);
    static QString initPath(OrloUploadKind kind);
    static QString limitKey(OrloUploadKind kind);

    static qint64 chunkCount(qint64 totalBytes, qint64 chunkSize = kChunkSize);
    // Byte length of chunk i: what is left from its offset, at most one chunk.
    static qint64 chunkLength(qint64 index, qint64 totalBytes, qint64 chunkSize);

    // The PC refused the size: status 413, the kind's limit flag true, or "error" equal to its name.
    static bool isLimitAnswer(OrloUploadKind kind, const QJsonObject &answer);
    // The whole-number limit in MB the answer names (files: "limit_mb", else "max_mb"; videos: "max_mb").
    static std::optional<qint64> limitMb(OrloUploadKind kind, const QJsonObject &answer);
    // The user text for a limit answer, through the translation table in the given language.
    static QString formatLimitError(OrloUploadKind kind, const std::optional<QJsonObject> &resp,
                                    const QString &lang);

    // "video/quicktime" for a .mov file (any letter case), else "video/mp4".
    static QString videoMimeType(const QString &path);
    // The thumbnail as JPEG at quality 0.72 in base64; empty when there is none or it does not encode.
    static QString thumbnailBase64(const std::optional<QImage> &thumbnail);

    // Opens an answer envelope when a valid key is stored; anything else stays as it came.
    static QJsonObject openIfSealed(const QJsonObject &answer, const QString &keyB64);

    // POST "/api/orlo/image" with the bytes as they are; the PC's id for the image, or nothing.
    static QCoro::Task<std::optional<QString>> uploadImageBytes(OrloUploadIo io, QByteArray bytes);

    static QCoro::Task<OrloUploadResult> uploadVideoFile(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                         QString path, std::optional<QImage> thumbnail,
                                                         QString caption, QString targetMode, QString cid);
    static QCoro::Task<OrloUploadResult> uploadGeneralFile(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                           QString path, QString fileName, QString mime,
                                                           qint64 fileSize, QString caption,
                                                           QString targetMode, QString cid);

    // The chunked transfer of one file under the PC's upload id, then complete or abort.
    static QCoro::Task<OrloUploadResult> uploadChunksParallel(OrloUploadIo io, OrloUploadTicketPtr ticket,
                                                              QString path, QString uploadId,
                                                              qint64 totalBytes, qint64 chunkSize,
                                                              qint64 totalChunks, QString targetMode,
                                                              QString cid);

    static QCoro::Task<OrloUploadResult> uploadVideoLegacySingleShot(OrloUploadIo io, QString path,
                                                                     QString mime, QString caption,
                                                                     QString targetMode, QString cid,
                                                                     std::optional<QString> thumbB64);
    static QCoro::Task<OrloUploadResult> uploadFileSingleShot(OrloUploadIo io, QString path, QString fileName,
                                                              QString mime, QString caption,
                                                              QString targetMode, QString cid);

    // The single-request video frame: 4-byte big-endian header length, the JSON header, the bytes.
    static QByteArray buildVideoFrame(const QJsonObject &header, const QByteArray &video);
};
