/*
 * Turns a picker's purpose into the settings it opens with, and converts purposes and name filters
 * to and from text. current() reads the user's folders from the system, and forPurpose() takes
 * them as an argument, so the plan itself can be worked out from any set of folders. Each start
 * folder goes through firstOf(), which falls back to the home folder. The selection limits for
 * photos and videos come from the photo picker's modes. Nothing here keeps state between calls.
 */
#include "platform/OrloFilePickerPlan.h"

#include "ui/media/OrloPhotoPickerMode.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kImages =
    QStringLiteral("Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff)");
const QString kVideos = QStringLiteral("Videos (*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.3gp)");
// Repeats the patterns of the two lists above, so an extension added to one of them has to be
// added here too.
const QString kImagesAndVideos =
    QStringLiteral("Images and videos (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff "
                   "*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.3gp)");

// The standard location may name a folder that was never created, hence the isDir() check.
// cleanPath() gives the paths one spelling, which current() relies on when it compares them as
// text.
QString existingFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

// Tries the wanted folder, then the given home, then QDir::homePath(), so the start folder is not
// left empty even when every field of folders is.
QString firstOf(const QString &wanted, const OrloFilePickerFolders &folders) {
    if (!wanted.isEmpty())
        return wanted;
    if (!folders.home.isEmpty())
        return folders.home;
    return QDir::homePath();
}

} // namespace

OrloFilePickerFolders OrloFilePickerFolders::current() {
    OrloFilePickerFolders f;
    f.home = existingFolder(QStandardPaths::HomeLocation);
    f.pictures = existingFolder(QStandardPaths::PicturesLocation);
    f.videos = existingFolder(QStandardPaths::MoviesLocation);
    f.documents = existingFolder(QStandardPaths::DocumentsLocation);
    f.downloads = existingFolder(QStandardPaths::DownloadLocation);
    // Without the user folders set up, the standard locations name the home folder itself.
    for (QString *folder : {&f.pictures, &f.videos, &f.documents, &f.downloads}) {
        // With home at /home/u and Pictures also reported as /home/u, pictures becomes empty and
        // forPurpose() reaches the same folder through its fallback.
        if (*folder == f.home)
            folder->clear();
    }
    return f;
}

OrloFilePickerPlan OrloFilePickerPlan::forPurpose(OrloFilePickerPurpose purpose,
                                                  const OrloFilePickerFolders &folders) {
    OrloFilePickerPlan plan;
    switch (purpose) {
    case OrloFilePickerPurpose::qrPhoto:
        plan.startFolder = firstOf(folders.pictures, folders);
        plan.nameFilters = {kImages};
        plan.maxCount = 1;
        break;
    case OrloFilePickerPurpose::images:
        plan.startFolder = firstOf(folders.pictures, folders);
        plan.nameFilters = {kImages};
        plan.maxCount = OrloPhotoPickerModes::selectionLimit(OrloPhotoPickerMode::images);
        break;
    case OrloFilePickerPurpose::video:
        plan.startFolder = firstOf(folders.videos, folders);
        plan.nameFilters = {kVideos};
        plan.maxCount = OrloPhotoPickerModes::selectionLimit(OrloPhotoPickerMode::video);
        break;
    case OrloFilePickerPurpose::imagesAndVideos:
        plan.startFolder = firstOf(folders.pictures, folders);
        // The combined filter stands first, and the two narrower ones follow as choices.
        plan.nameFilters = {kImagesAndVideos, kImages, kVideos};
        plan.maxCount = OrloPhotoPickerModes::selectionLimit(OrloPhotoPickerMode::imagesAndVideos);
        break;
    case OrloFilePickerPurpose::file:
        plan.startFolder = firstOf(folders.documents, folders);
        plan.maxCount = 1;
        break;
    case OrloFilePickerPurpose::save:
        // Two fallbacks in a row: without Downloads the copy goes to Documents, and without both
        // firstOf() gives home.
        plan.startFolder =
            firstOf(folders.downloads.isEmpty() ? folders.documents : folders.downloads, folders);
        plan.maxCount = 1;
        break;
    }
    return plan;
}

// Compares with purposeName(), so the spellings live in one place. The match is case-sensitive,
// and a new purpose must also join this list or its name gives nullopt.
std::optional<OrloFilePickerPurpose> OrloFilePickerPlan::purposeFromName(const QString &name) {
    for (OrloFilePickerPurpose p :
         {OrloFilePickerPurpose::qrPhoto, OrloFilePickerPurpose::images, OrloFilePickerPurpose::video,
          OrloFilePickerPurpose::imagesAndVideos, OrloFilePickerPurpose::file, OrloFilePickerPurpose::save}) {
        if (purposeName(p) == name)
            return p;
    }
    return std::nullopt;
}

QString OrloFilePickerPlan::purposeName(OrloFilePickerPurpose purpose) {
    switch (purpose) {
    case OrloFilePickerPurpose::qrPhoto:
        return QStringLiteral("qrPhoto");
    case OrloFilePickerPurpose::images:
        return QStringLiteral("images");
    case OrloFilePickerPurpose::video:
        return QStringLiteral("video");
    case OrloFilePickerPurpose::imagesAndVideos:
        return QStringLiteral("imagesAndVideos");
    case OrloFilePickerPurpose::file:
        return QStringLiteral("file");
    case OrloFilePickerPurpose::save:
        return QStringLiteral("save");
    }
    return {};
}

QPair<QString, QStringList> OrloFilePickerPlan::splitNameFilter(const QString &filter) {
    // The first group is greedy, so only the last pair of parentheses holds the patterns: "Photos
    // (raw) (*.dng)" gives "Photos (raw)" and "*.dng".
    static const QRegularExpression named(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = named.match(filter.trimmed());
    if (!m.hasMatch()) {
        // Without a closing group the whole text is both name and patterns: "*.png *.jpg" gives
        // two globs under that same name.
        const QStringList globs = filter.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return {filter.trimmed(), globs};
    }
    const QString name = m.captured(1).trimmed();
    const QStringList globs = m.captured(2).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "(*.txt)" has no text before the parentheses, so its pattern serves as the name.
    return {name.isEmpty() ? m.captured(2).trimmed() : name, globs};
}
