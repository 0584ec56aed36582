/*
 * Keeps the process-wide photo library and implements the one that writes JPEG files into a
 * folder. current() hands out a shared pointer under g_mutex, so a worker's library stays alive
 * even if setCurrent() swaps it meanwhile. requestAuthorization() creates the folder and reports
 * whether it can be written; addImage() does not create it, so with the folder missing it returns
 * false.
 */
#include "platform/OrloPhotoLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {
QMutex g_mutex;
std::shared_ptr<OrloPhotoLibrary> &installed() {
    static std::shared_ptr<OrloPhotoLibrary> library;
    return library;
}
} // namespace

std::shared_ptr<OrloPhotoLibrary> OrloPhotoLibrary::current() {
    QMutexLocker lock(&g_mutex);
    if (!installed()) {
        installed() = std::make_shared<OrloPicturesFolderLibrary>();
    }
    return installed();
}

void OrloPhotoLibrary::setCurrent(std::shared_ptr<OrloPhotoLibrary> library) {
    QMutexLocker lock(&g_mutex);
    // After a null pointer the next current() builds the Pictures folder library again.
    installed() = std::move(library);
}

OrloPicturesFolderLibrary::OrloPicturesFolderLibrary(QString folder) : m_folder(std::move(folder)) {}

QString OrloPicturesFolderLibrary::picturesFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (dir.isEmpty()) {
        dir = QDir::home().filePath(QStringLiteral("Pictures"));
    }
    return dir;
}

QString OrloPicturesFolderLibrary::folder() const {
    return m_folder.isEmpty() ? picturesFolder() : m_folder;
}

OrloPhotoLibrary::AuthorizationStatus OrloPicturesFolderLibrary::requestAuthorization() {
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        return AuthorizationStatus::denied;
    }
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable() ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
}

bool OrloPicturesFolderLibrary::addImage(const QImage &image) {
    if (image.isNull()) {
        return false;
    }
    // The name carries a fresh UUID, so saving the same image twice gives two files.
    const QString name = QString::fromLatin1(kFilePrefix) +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".jpg");
    // Written under a temporary name and moved into place, so a failed write leaves nothing behind.
    QSaveFile file(QDir(folder()).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!image.save(&file, "JPEG", 92)) {
        file.cancelWriting();
        return false;
    }
    // Flushing or moving the file can still fail after save() succeeded, so the result comes from
    // commit().
    return file.commit();
}
