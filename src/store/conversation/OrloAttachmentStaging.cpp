#include "store/conversation/OrloAttachmentStaging.h"

#include "platform/OrloPrivateTempDir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Cuts text to at most maxBytes of UTF-8 without splitting a character (surrogate pairs kept whole).
QString cutToUtf8Bytes(const QString &text, int maxBytes) {
    if (text.toUtf8().size() <= maxBytes) {
        return text;
    }
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            unit.append(text.at(i + 1));
            ++i;
        }
        const int n = static_cast<int>(unit.toUtf8().size());
        if (bytes + n > maxBytes) {
            break;
        }
        bytes += n;
        out.append(unit);
    }
    return out;
}

} // namespace

QSize OrloAttachmentStaging::downscaledSize(QSize size, int maxDimension) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxDimension || longer <= 0) {
        return size;
    }
    const double factor = static_cast<double>(maxDimension) / static_cast<double>(longer);
    const int w = static_cast<int>(std::floor(static_cast<double>(size.width()) * factor));
    const int h = static_cast<int>(std::floor(static_cast<double>(size.height()) * factor));
    // A panorama thinner than 1:1920 would otherwise lose its short side entirely.
    return QSize(std::max(1, w), std::max(1, h));
}

QImage OrloAttachmentStaging::downscaleImageIfNeeded(const QImage &image, int maxDimension) {
    if (image.isNull()) {
        return image;
    }
    // Sizes are in points: a high-density image is measured by its device-independent size.
    const QSizeF points = image.deviceIndependentSize();
    if (std::max(points.width(), points.height()) <= maxDimension) {
        return image;
    }
    const double factor = static_cast<double>(maxDimension) / std::max(points.width(), points.height());
    const QSize target(std::max(1, static_cast<int>(std::floor(points.width() * factor))),
                       std::max(1, static_cast<int>(std::floor(points.height() * factor))));
    QImage out = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(1.0);
    return out;
}

std::optional<QByteArray> OrloAttachmentStaging::encodeStagedImage(const QImage &image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG") && !bytes.isEmpty()) {
            return bytes;
        }
    }
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "JPEG", kJpegFallbackQuality) && !bytes.isEmpty()) {
        return bytes;
    }
    return std::nullopt;
}

QString OrloAttachmentStaging::uuidText(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString OrloAttachmentStaging::safeFileName(const QString &name, const QString &fallback) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format || u == 0x2028 || u == 0x2029) {
            out.append(u'_');
        } else {
            out.append(c);
        }
    }
    out = cutToUtf8Bytes(out.trimmed(), kMaxFileNameBytes);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) {
        return fallback;
    }
    return out;
}

QString OrloAttachmentStaging::stagedFileName(const QUuid &id, const QString &name) {
    return safeFileName(QStringLiteral("ovalin_stage_") + uuidText(id) + u'_' + name);
}

QString OrloAttachmentStaging::downloadedFileName(const QString &trimmedId, const QString &name) {
    const QString shown = name.isEmpty() ? trimmedId : name;
    // Cleaning the id for a file name maps several ids to one text ("a/b" and "a_b"); a short hash of
    // the id itself keeps one file per id. It sits before the name, so cutting a long name keeps it.
    const QString idHash = QString::fromLatin1(
        QCryptographicHash::hash(trimmedId.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    return safeFileName(QStringLiteral("ovalin_file_") + cutToUtf8Bytes(trimmedId, kMaxDownloadIdBytes) +
                        u'_' + idHash + u'_' + shown);
}

QString OrloAttachmentStaging::nameOfDownloadedFile(const QString &fileName) {
    static const QLatin1String prefix("ovalin_file_");
    if (!fileName.startsWith(prefix)) {
        return fileName;
    }
    // The id may hold underscores and hex digits, and so may the name: of the places where
    // "_<12 hex digits>_" could end the prefix, the one whose digits are the hash of the id before it
    // is the prefix's end. An id that was cut or cleaned no longer gives its hash; then the first place
    // is taken, as ids with such a pattern are rarer than names with one.
    static const QRegularExpression hashMark(QStringLiteral("_([0-9a-f]{12})(?=_.)"));
    QString first;
    for (QRegularExpressionMatchIterator it = hashMark.globalMatch(fileName, prefix.size() + 1);
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString id = fileName.mid(prefix.size(), m.capturedStart() - prefix.size());
        if (id.toUtf8().size() > kMaxDownloadIdBytes) {
            break;
        }
        const QString name = fileName.mid(m.capturedEnd() + 1);
        const QByteArray hash =
            QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        if (m.capturedView(1) == QLatin1String(hash)) {
            return name;
        }
        if (first.isEmpty()) {
            first = name;
        }
    }
    return first.isEmpty() ? fileName : first;
}

QString OrloAttachmentStaging::mimeTypeForFileName(const QString &fileName) {
    static const QMimeDatabase db;
    if (QFileInfo(fileName).suffix().isEmpty()) {
        return QStringLiteral("application/octet-stream");
    }
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.name().isEmpty()) {
        return QStringLiteral("application/octet-stream");
    }
    return type.name();
}

bool OrloAttachmentStaging::copyPrivately(const QString &srcPath, const QString &destPath) {
    QFile src(srcPath);
    if (!src.open(QIODevice::ReadOnly)) {
        return false;
    }
    QFile dest(destPath);
    // Created with owner-only permissions from the start, so no other user can open it meanwhile.
    if (!dest.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        return false;
    }
    const qint64 expected = src.size();
    qint64 copied = 0;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool ok = true;
    while (true) {
        const qint64 n = src.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (dest.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
        copied += n;
    }
    if (ok && !src.isSequential() && copied != expected) {
        ok = false;
    }
    ok = dest.flush() && ok;
    dest.close();
    if (!ok) {
        QFile::remove(destPath);
    }
    return ok;
}

bool OrloAttachmentStaging::writePrivately(const QString &path, const QByteArray &bytes) {
    return OrloPrivateTempDir::writeFileAtomically(path, bytes);
}
