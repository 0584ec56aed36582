#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

// Pure helpers behind staging images and files in the composer, and the safe local names of files
// that come from the PC. The store's staging operations call these.
class OrloAttachmentStaging {
public:
    static constexpr int kMaxStagedImages = 10;
    static constexpr int kMaxImageDimension = 1920;
    static constexpr int kJpegFallbackQuality = 88; // 0.88
    static constexpr int kMaxFileNameBytes = 200;   // well below the usual 255-byte limit

    // Reduces an image whose longer side exceeds maxDimension to maxDimension on that side (both
    // sides rounded down after scaling, at one pixel per point); smaller images come back as they
    // are. The short side never drops below one pixel, however extreme the aspect ratio.
    static QImage downscaleImageIfNeeded(const QImage &image, int maxDimension = kMaxImageDimension);
    // The size the reduction above gives, for tests and callers that only need the numbers.
    static QSize downscaledSize(QSize size, int maxDimension = kMaxImageDimension);

    // PNG bytes of the image, or JPEG at quality 0.88 when PNG encoding fails; nothing when both fail.
    static std::optional<QByteArray> encodeStagedImage(const QImage &image);

    // UUID text in the upper-case hyphenated form used for local ids and staged names.
    static QString uuidText(const QUuid &id);

    // One path component that is safe to create under a directory we own: no "/" or "\\", no
    // control characters, not "." or "..", at most kMaxFileNameBytes of UTF-8; empty gives fallback.
    static QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("file.bin"));

    // "ovalin_stage_" + UUID + "_" + name.
    static QString stagedFileName(const QUuid &id, const QString &name);
    // "ovalin_file_" + id (its first kMaxDownloadIdBytes) + "_" + 12 hex digits of the id's SHA-256 +
    // "_" + (name, else id), made one safe component: different ids never share a name.
    static QString downloadedFileName(const QString &trimmedId, const QString &name);
    // The name part of a file name made by downloadedFileName: only that prefix is taken away, so a
    // name that itself holds "_<12 hex digits>_" stays whole. Any other file name comes back as it is.
    static QString nameOfDownloadedFile(const QString &fileName);
    static constexpr int kMaxDownloadIdBytes = 64;

    // MIME type for a file name's extension; "application/octet-stream" when unknown.
    static QString mimeTypeForFileName(const QString &fileName);

    // Copies src to a new file at dest that only the user can read and write (dest must not exist).
    // A short copy removes the partial file and fails.
    static bool copyPrivately(const QString &srcPath, const QString &destPath);
    // Writes bytes to path atomically, readable by the user only; a link at path is replaced, never
    // written through.
    static bool writePrivately(const QString &path, const QByteArray &bytes);
};
