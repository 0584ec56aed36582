// Bringing a message's images and files from the PC: images into the store's image cache (shown
// through the image provider), files into private copies in our own temporary folder.

#include "platform/OrloPrivateTempDir.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloUploader.h"
#include "store/OrloAppStore.h"
#include "store/OrloLinkRules.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr double kImageTimeout = 20;
constexpr double kFileTimeout = 60;
const QString kLocalPrefix = QStringLiteral("local_");

QCoro::Task<> runImageFetch(QPointer<OrloAppStore> self, QString id) {
    if (!self) {
        co_return;
    }
    const std::optional<QByteArray> bytes = co_await self->requestRawData(
        QStringLiteral("GET"),
        QStringLiteral("/api/orlo/image?id=") + QString::fromLatin1(OrloLinkRules::encodeQueryValue(id)),
        std::nullopt, std::nullopt, true, kImageTimeout, QStringLiteral("*/*"), {}, false,
        self->downloadLimits().imageBytes);
    if (!self) {
        co_return;
    }
    if (bytes && !bytes->isEmpty()) {
        // Qt's image allocation limit (kept on, see OvalinApp) refuses a small file that claims a huge
        // picture before its pixels are allocated.
        const QImage image = QImage::fromData(*bytes);
        if (!image.isNull()) {
            self->insertCachedImage(id, image);
        }
    }
    self->fetchingImageIds.remove(id);
}

QCoro::Task<> runDownloadForQml(QPointer<OrloAppStore> self, OrloFileAttachment file) {
    if (!self) {
        co_return;
    }
    co_await self->downloadFileAttachment(file);
}

} // namespace

void OrloAppStore::fetchImageIfNeeded(const QString &imageId) {
    const QString id = imageId.trimmed();
    if (id.isEmpty() || id.startsWith(kLocalPrefix) || fetchingImageIds.contains(id)) {
        return;
    }
    if (m_imageCache.contains(id)) {
        touchCachedImage(id); // a tile showing it: kept ahead of the pictures nobody looks at
        return;
    }
    fetchingImageIds.insert(id);
    runImageFetch(QPointer<OrloAppStore>(this), id);
}

QCoro::Task<std::optional<QUrl>> OrloAppStore::downloadFileAttachment(OrloFileAttachment file) {
    const QString id = file.id.trimmed();
    if (id.isEmpty() || id.startsWith(kLocalPrefix)) {
        co_return std::nullopt;
    }
    const auto known = m_downloadedFileUrls.constFind(id);
    if (known != m_downloadedFileUrls.constEnd() && QFileInfo::exists(known->toLocalFile())) {
        co_return *known;
    }
    if (m_downloadingFileIds.contains(id)) {
        co_return std::nullopt;
    }
    QSet<QString> busy = m_downloadingFileIds;
    busy.insert(id);
    setDownloadingFileIds(busy);

    QPointer<OrloAppStore> self(this);
    const std::optional<QByteArray> bytes = co_await requestRawData(
        QStringLiteral("GET"),
        QStringLiteral("/api/orlo/file?id=") + QString::fromLatin1(OrloLinkRules::encodeQueryValue(id)),
        std::nullopt, std::nullopt, true, kFileTimeout, QStringLiteral("*/*"), {}, false,
        m_downloadLimits.fileBytes);
    if (!self) {
        co_return std::nullopt;
    }
    auto done = [self, id]() {
        QSet<QString> still = self->downloadingFileIds();
        still.remove(id);
        self->setDownloadingFileIds(still);
    };
    auto fail = [self, &done]() {
        self->showToast(OrloI18n::t(QStringLiteral("file_download_failed_toast"), self->effectiveLang()));
        done();
    };
    if (!bytes || bytes->isEmpty()) {
        fail();
        co_return std::nullopt;
    }
    // The PC names the file; it becomes one safe name inside our own temporary folder, readable by us
    // only.
    const QString path =
        OrloPrivateTempDir::filePath(OrloAttachmentStaging::downloadedFileName(id, file.name.trimmed()));
    if (path.isEmpty()) {
        fail();
        co_return std::nullopt;
    }
    QFile::remove(path);
    if (!OrloAttachmentStaging::writePrivately(path, *bytes)) {
        fail();
        co_return std::nullopt;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    QHash<QString, QUrl> downloaded = self->downloadedFileUrls();
    downloaded.insert(id, url);
    self->setDownloadedFileUrls(downloaded);
    done();
    co_return url;
}

void OrloAppStore::downloadFileAttachmentForQml(const QString &fileId, const QString &name) {
    runDownloadForQml(QPointer<OrloAppStore>(this), OrloFileAttachment{fileId, name, 0, QString()});
}
