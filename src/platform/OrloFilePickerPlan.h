#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// What a file picker is for: a photo with a pairing code, photos to attach, a video to attach, photos
// and videos, any one file, or where a copy of a file is saved.
enum class OrloFilePickerPurpose { qrPhoto, images, video, imagesAndVideos, file, save };

// The user's own folders that exist on this machine; empty when a folder is missing.
struct OrloFilePickerFolders {
    QString home;
    QString pictures;
    QString videos;
    QString documents;
    QString downloads;

    // Read from the standard locations; a location that is not an existing folder stays empty.
    static OrloFilePickerFolders current();
};

// How a picker opens: in which folder, offering which name filters, and how many files one pick may
// hold. Pictures start in the Pictures folder, videos in Videos, other files in Documents, a saved copy
// in Downloads (else Documents); a missing folder gives the home folder, never the working folder.
struct OrloFilePickerPlan {
    QString startFolder;
    QStringList nameFilters; // "Images (*.jpg *.png)"; empty: any file
    int maxCount = 1;

    bool multiple() const { return maxCount > 1; }
    bool operator==(const OrloFilePickerPlan &) const = default;

    static OrloFilePickerPlan forPurpose(OrloFilePickerPurpose purpose, const OrloFilePickerFolders &folders);
    static std::optional<OrloFilePickerPurpose> purposeFromName(const QString &name);
    static QString purposeName(OrloFilePickerPurpose purpose);
    // "Images (*.jpg *.png)" gives ("Images", {"*.jpg", "*.png"}); a bare "*.txt" is its own name.
    static QPair<QString, QStringList> splitNameFilter(const QString &filter);
};
