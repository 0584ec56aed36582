/*
 * Loads a pick in the background and hands it over in one go. didFinishPicking cuts the pick to
 * the mode's limit and makes one job per usable file, each run through QtConcurrent. Jobs write
 * into a shared Pick under its mutex, and watchers count them down on the coordinator's own
 * thread. The last job of a pick triggers deliver, while m_pending spans all picks and drives
 * isLoading and the coordinator's own deletion after outliveView.
 */
#include "PhotoPickerCoordinator.h"

#include "OrloBitmapHelper.h"
#include "platform/OrloFilePickerPlan.h"
#include "platform/OrloPrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <vector>

// Jobs and watchers share ownership, so a job still has somewhere to write if the coordinator goes
// first. The mutex guards images and video; running is left to the coordinator's thread. Each
// taken item has its own slot in images, which preserves picking order whichever job ends first.
struct PhotoPickerCoordinator::Pick {
    QMutex mutex;
    std::vector<std::optional<QImage>> images;
    std::optional<QString> video;
    int running = 0;
};

namespace {

// Copies file to file in chunks into a new file that only the user may read and write, so the copy
// is never readable by others, not even for a moment. A failed copy leaves nothing behind.
bool copyPrivately(const QString &from, const QString &to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    // NewOnly refuses an existing file, so a leftover must go first.
    QFile::remove(to);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.close();
            QFile::remove(to);
            return false;
        }
    }
    // An empty chunk means either the end or a read error, so the error is checked here. Flushing
    // brings out write failures that buffering had hidden.
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        out.close();
        QFile::remove(to);
        return false;
    }
    out.close();
    return true;
}

} // namespace

PhotoPickerCoordinator::PhotoPickerCoordinator(QObject *parent) : QObject(parent) {}

PhotoPickerCoordinator::~PhotoPickerCoordinator() = default;

void PhotoPickerCoordinator::setMode(OrloPhotoPickerMode mode) {
    if (m_mode == mode) {
        return;
    }
    m_mode = mode;
    emit modeChanged();
}

void PhotoPickerCoordinator::setModeName(const QString &name) {
    if (const auto m = OrloPhotoPickerModes::fromName(name)) {
        setMode(*m);
    }
}

QStringList PhotoPickerCoordinator::nameFilters() const {
    const std::optional<OrloFilePickerPurpose> purpose = OrloFilePickerPlan::purposeFromName(modeName());
    return purpose ? OrloFilePickerPlan::forPurpose(*purpose, {}).nameFilters : QStringList();
}

QString PhotoPickerCoordinator::videoCopyName(const QString &sourcePath) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    QString extension = QFileInfo(sourcePath).suffix();
    // A name without a suffix fails the match as well and gets the fallback.
    if (!plain.match(extension).hasMatch()) {
        extension = QStringLiteral("mov");
    }
    return QString::fromLatin1(kVideoPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QLatin1Char('.') + extension;
}

bool PhotoPickerCoordinator::isMovie(const QString &path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.name().startsWith(QLatin1String("video/")) ||
           type.inherits(QStringLiteral("video/quicktime"));
}

bool PhotoPickerCoordinator::didFinishPicking(const QList<QUrl> &urls) {
    if (urls.isEmpty()) {
        return false;
    }
    const QList<QUrl> taken = urls.mid(0, selectionLimit());
    auto pick = std::make_shared<Pick>();
    pick->images.resize(taken.size());
    const bool moviesWanted = m_mode != OrloPhotoPickerMode::images;
    const QString tempDir = OrloPrivateTempDir::path();

    std::vector<std::function<void()>> loads;
    for (qsizetype i = 0; i < taken.size(); ++i) {
        const QString path = taken.at(i).isLocalFile() ? taken.at(i).toLocalFile() : taken.at(i).toString();
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            continue; // nothing to load: the slot stays empty
        }
        // Whatever is not taken as a movie is tried as an image, even in video mode; if it does
        // not decode, its slot stays empty.
        if (moviesWanted && isMovie(path)) {
            loads.push_back([pick, path, tempDir] {
                // An unusable temporary folder gives an empty path here; a copy into the working
                // folder instead would leave the video where nobody looks for it.
                if (tempDir.isEmpty() || !QFileInfo(tempDir).isDir()) {
                    return;
                }
                const QString destination = QDir(tempDir).filePath(videoCopyName(path));
                if (!copyPrivately(path, destination)) {
                    return;
                }
                QMutexLocker lock(&pick->mutex);
                // Copies run in parallel, so the first to finish is kept, not necessarily the
                // first picked.
                if (!pick->video) {
                    pick->video = destination;
                } else {
                    // Only one video is delivered; a later copy would be left in the temporary folder.
                    QFile::remove(destination);
                }
            });
        } else {
            loads.push_back([pick, path, i] {
                const QImage read = OrloBitmapHelper::readImageFile(path);
                if (read.isNull()) {
                    return;
                }
                const QImage image = OrloBitmapHelper::normalizedUpImage(read, kMaxEdge);
                QMutexLocker lock(&pick->mutex);
                pick->images[size_t(i)] = image;
            });
        }
    }
    // No signal follows in this case, so the caller has to rely on the return value.
    if (loads.empty()) {
        return false;
    }
    // Both counters are complete before a job starts. With picks of 3 and 2 jobs under way
    // m_pending is 5, yet each pick is delivered when its own count reaches zero.
    pick->running = int(loads.size());
    m_pending += pick->running;
    emit isLoadingChanged();
    for (const std::function<void()> &load : loads) {
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, pick] {
            watcher->deleteLater();
            // Lowered before deliver, which tests it for zero to decide on deletion. Receivers
            // therefore already read isLoading as false during the last delivery, although its
            // change signal comes afterwards.
            --m_pending;
            if (--pick->running == 0) {
                deliver(pick);
            }
            if (m_pending == 0) {
                emit isLoadingChanged();
            }
        });
        watcher->setFuture(QtConcurrent::run(load));
    }
    return true;
}

bool PhotoPickerCoordinator::outliveView() {
    QQmlEngine *engine = qmlEngine(this);
    // Without a QML engine there is no new parent to take over, so ownership stays as it was.
    if (m_pending == 0 || !engine) {
        return false;
    }
    m_outlivesView = true;
    // The view and everything it holds go when the sheet closes; the pick stays with the engine.
    setParent(engine);
    return true;
}

void PhotoPickerCoordinator::deliver(const std::shared_ptr<Pick> &pick) {
    QVariantList images;
    std::optional<QString> video;
    {
        // Results are copied out under the lock and emitted after its release, so receivers never
        // run while it is held. Empty slots are skipped: if the second of three images failed, the
        // list holds the first and third.
        QMutexLocker lock(&pick->mutex);
        for (const std::optional<QImage> &image : pick->images) {
            if (image) {
                images.append(QVariant::fromValue(*image));
            }
        }
        video = pick->video;
    }
    if (!images.isEmpty()) {
        emit pickImages(images);
    }
    if (video) {
        emit pickVideo(QUrl::fromLocalFile(*video));
    }
    emit pickFinished();
    if (m_outlivesView && m_pending == 0) {
        // Deferred because the watcher's handler that called this still reads m_pending
        // afterwards. With several picks under way, the last one to finish gets here.
        deleteLater();
    }
}
